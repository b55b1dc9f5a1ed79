#pragma once

#include <QList>
#include <QString>
#include <QStringView>

namespace ordanex {

// A profile (INI) file: "[Section]" lines, each followed by "key=value" lines.
//
// The file is read once, at construction; reads answer from what was loaded. Every write
// updates the loaded lines and at once replaces the file on disk, changing only the line of
// that key (or adding it), so that foreign sections, keys, comments and the file's line-break
// style survive. Section and key names match without regard to letter case; blanks around
// names and values are not part of them; a key given twice counts where it is first given,
// and so does a section.
class ProfileFile {
public:
    // A missing or unreadable file reads as empty.
    explicit ProfileFile(const QString& path);

    // The file's absolute path, with native separators.
    QString nativePath() const;

    // At most maxValueLength characters; a key present with an empty value reads as "".
    QString readString(QStringView section, QStringView key, const QString& defaultValue) const;
    // Decimal or 0x-hexadecimal; anything else (an empty value included) gives the default.
    int readInteger(QStringView section, QStringView key, int defaultValue) const;
    // Any non-zero integer is true; a value that is no integer gives the default.
    bool readBool(QStringView section, QStringView key, bool defaultValue) const;

    // Each write throws ordanex::Error ("<path> に書き込めません") when the file cannot be
    // replaced; then neither the file nor the loaded lines change.
    void writeString(QStringView section, QStringView key, QStringView value);
    void writeInteger(QStringView section, QStringView key, int value);
    void writeBool(QStringView section, QStringView key, bool value);

    static constexpr qsizetype maxValueLength = 2047;

private:
    enum class Kind { Other, Section, Key };
    enum class Break { None, CrLf, Lf, Cr };

    struct Line {
        QString text;
        Break lineBreak = Break::None;
        Kind kind = Kind::Other;
        QString name;   // section or key name, trimmed
        QString value;  // a key's value, trimmed
    };

    static Line parseLine(QString text, Break lineBreak);
    static QList<Line> parseText(QStringView text);

    qsizetype findSection(QStringView section) const;
    qsizetype findKey(QStringView section, QStringView key) const;
    void save(const QList<Line>& lines) const;

    QString m_path;
    QList<Line> m_lines;
    Break m_newLineBreak = Break::CrLf;
};

} // namespace ordanex
