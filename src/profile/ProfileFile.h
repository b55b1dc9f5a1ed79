#pragma once

#include "common/TextFile.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace ordanex {

// A profile (INI) file: "[Section]" lines, each followed by "key=value" lines.
//
// The file is read once, at construction; reads answer from what was loaded. Every write
// updates the loaded lines and at once replaces the file on disk, changing only the line of
// that key (or adding it), so that foreign sections, keys, comments and the file's line-break
// style survive. Section and key names match without regard to letter case; blanks around
// names and values are not part of them; a key given twice counts where it is first given,
// and so does a section.
//
// An existing file is written back in the encoding it was read in: with its mark for UTF-8 or
// UTF-16; without a mark, UTF-8 when it was well-formed UTF-8 and the legacy code page when
// not. A legacy file turns into UTF-8 with a mark only when a value needs characters the code
// page cannot hold, and then every line is carried over as the code page read it. Otherwise
// lines the writes do not touch keep their bytes. A new file is UTF-8 without a mark.
class ProfileFile {
public:
    // A missing file reads as empty. So does one that exists but cannot be read (a folder, a
    // named pipe, no permission); then readError() says why and every write is refused, so
    // that whatever the file holds is never replaced.
    explicit ProfileFile(const QString& path);

    // Empty when the file was read or did not exist.
    QString readError() const { return readError_; }

    // The file's absolute path, with native separators.
    QString nativePath() const;

    // At most MaxValueLength characters; a key present with an empty value reads as "".
    QString readString(QStringView section, QStringView key, const QString& defaultValue) const;
    // Decimal or 0x-hexadecimal; anything else (an empty value included) gives the default.
    int readInteger(QStringView section, QStringView key, int defaultValue) const;
    // The same without a default: nothing when the key is missing or holds no integer.
    std::optional<int> readIntegerIfPresent(QStringView section, QStringView key) const;
    // Any non-zero integer is true; a value that is no integer gives the default.
    bool readBool(QStringView section, QStringView key, bool defaultValue) const;

    // Each write throws ordanex::Error ("<path> に書き込めません") when the file cannot be
    // replaced, could not be read, or the value holds half a surrogate pair (no encoding of
    // the file can carry one back); then neither the file nor the loaded lines change.
    void writeString(QStringView section, QStringView key, QStringView value);
    void writeInteger(QStringView section, QStringView key, int value);
    void writeBool(QStringView section, QStringView key, bool value);

    static constexpr qsizetype MaxValueLength = 2047;

private:
    enum class Kind { Other, Section, Key };
    enum class Break { None, CrLf, Lf, Cr };

    struct Line {
        QByteArray bytes;       // as read or last written, without the break
        bool rewritten = false; // `text` changed since: `bytes` are stale
        QString text;
        Break lineBreak = Break::None;
        Kind kind = Kind::Other;
        QString name;  // section or key name, trimmed
        QString value; // a key's value, trimmed
    };

    static Line parseLine(QString text, Break lineBreak);
    void load(const QByteArray& bytes);

    qsizetype findSection(QStringView section) const;
    qsizetype findKey(QStringView section, QStringView key) const;
    QByteArray serialize(QList<Line>& lines, TextEncoding encoding, bool mark) const;
    void save(const QByteArray& bytes) const;

    QString path_;
    QString readError_;
    QList<Line> lines_;
    std::optional<QByteArray> onDisk_; // the file's bytes as read or last written
    TextEncoding encoding_ = TextEncoding::Utf8;
    bool mark_ = false;
    Break newLineBreak_ = Break::CrLf;
};

} // namespace ordanex
