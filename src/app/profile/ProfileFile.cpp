/*
 * Loads an INI file into a list of lines and answers reads from that list. Each line keeps its
 * original text and line break beside the parsed name and value, so saving can join untouched
 * lines again exactly as they were read. A write edits a copy of the list, saves it, and only then
 * makes it the current one. Lookups scan the list from the top, which is what makes the first of
 * several equal names count.
 */
#include "app/profile/ProfileFile.h"

#include "common/Error.h"
#include "common/Numbers.h"
#include "common/TextFile.h"
#include "common/TextUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace ordanex {

namespace {

// A mark decides; otherwise the bytes are UTF-8 when they are well-formed UTF-8 throughout,
// and in the legacy code page when not (a file written on an older system).
QString decodeProfile(const QByteArray& bytes)
{
    DecodedText marked = decodeWithBom(bytes);
    // Legacy here means that no mark was found; the text decoded that way is kept in case the
    // UTF-8 attempt below fails.
    if (marked.encoding != TextEncoding::Legacy)
        return std::move(marked.text);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    return utf8.hasError() ? std::move(marked.text) : text;
}

QByteArray readOrEmpty(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    // readAll returns whatever it got even when reading failed, so the error is checked separately
    // and a partial read counts as empty.
    if (file.error() != QFileDevice::NoError)
        return {};
    return bytes;
}

bool sameName(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

ProfileFile::ProfileFile(const QString& path)
    : m_path(QFileInfo(path).absoluteFilePath())
    , m_lines(parseText(decodeProfile(readOrEmpty(m_path))))
{
    // Added lines take the first line break found in the file; a file without one keeps the CrLf
    // default.
    for (const Line& line : std::as_const(m_lines)) {
        if (line.lineBreak != Break::None) {
            m_newLineBreak = line.lineBreak;
            break;
        }
    }
}

QString ProfileFile::nativePath() const
{
    return QDir::toNativeSeparators(m_path);
}

// Sorts one line into section, key or other while keeping its text unchanged for save. A line that
// fits neither form, such as a comment or a "[" without "]", stays Other: lookups pass over it,
// but it is still written back.
ProfileFile::Line ProfileFile::parseLine(QString text, Break lineBreak)
{
    Line line;
    line.text = std::move(text);
    line.lineBreak = lineBreak;
    const QStringView t = trimmedView(line.text);
    if (t.startsWith(u'[')) {
        const qsizetype close = t.indexOf(u']');
        // The text starts with "[", so this fails only when there is no "]". Anything after the
        // first "]" is ignored for the name.
        if (close > 0) {
            line.kind = Kind::Section;
            line.name = trimmed(t.sliced(1, close - 1));
        }
    } else if (!t.startsWith(u';')) {
        const qsizetype equals = t.indexOf(u'=');
        // Position 0 would mean an empty name, and -1 no "=" at all. Only the first "=" splits:
        // "Key = a=b" gives the name "Key" and the value "a=b".
        if (equals > 0) {
            line.name = trimmed(t.first(equals));
            if (!line.name.isEmpty()) {
                line.kind = Kind::Key;
                line.value = trimmed(t.sliced(equals + 1));
            }
        }
    }
    return line;
}

// Splits at LF, CR or CR LF, and files may mix them. "a\r\nb" gives "a" with CrLf and "b" with
// None; text that ends in a break gets no extra empty line after it.
QList<ProfileFile::Line> ProfileFile::parseText(QStringView text)
{
    QList<Line> lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        Break lineBreak = c == u'\n' ? Break::Lf : Break::Cr;
        // Taken before i steps over the LF of a pair, so that the break never becomes part of the
        // line's text.
        const qsizetype end = i;
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') {
            lineBreak = Break::CrLf;
            ++i;
        }
        lines.append(parseLine(text.sliced(start, end - start).toString(), lineBreak));
        start = i + 1;
    }
    if (start < n)
        lines.append(parseLine(text.sliced(start).toString(), Break::None));
    return lines;
}

qsizetype ProfileFile::findSection(QStringView section) const
{
    const QStringView name = trimmedView(section);
    for (qsizetype i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].kind == Kind::Section && sameName(m_lines[i].name, name))
            return i;
    return -1;
}

qsizetype ProfileFile::findKey(QStringView section, QStringView key) const
{
    const qsizetype s = findSection(section);
    if (s < 0)
        return -1;
    const QStringView name = trimmedView(key);
    // The search ends at the next section line, so a key that stands only in a later section of
    // the same name is not found.
    for (qsizetype i = s + 1; i < m_lines.size() && m_lines[i].kind != Kind::Section; ++i)
        if (m_lines[i].kind == Kind::Key && sameName(m_lines[i].name, name))
            return i;
    return -1;
}

QString ProfileFile::readString(QStringView section, QStringView key, const QString& defaultValue) const
{
    const qsizetype at = findKey(section, key);
    if (at < 0)
        return defaultValue;
    QString value = m_lines[at].value;
    if (value.size() > maxValueLength) {
        // With a pair at indexes 2046 and 2047, the value is cut to 2046 characters instead of
        // 2047.
        qsizetype n = maxValueLength;
        // Never leave half of a surrogate pair behind.
        if (value[n - 1].isHighSurrogate())
            --n;
        value.truncate(n);
    }
    return value;
}

int ProfileFile::readInteger(QStringView section, QStringView key, int defaultValue) const
{
    const qsizetype at = findKey(section, key);
    if (at < 0)
        return defaultValue;
    return parseInteger(m_lines[at].value, IntegerSyntax::DecimalOr0x).value_or(defaultValue);
}

bool ProfileFile::readBool(QStringView section, QStringView key, bool defaultValue) const
{
    const qsizetype at = findKey(section, key);
    if (at < 0)
        return defaultValue;
    const std::optional<int> number = parseInteger(m_lines[at].value, IntegerSyntax::DecimalOr0x);
    return number ? *number != 0 : defaultValue;
}

void ProfileFile::writeString(QStringView section, QStringView key, QStringView value)
{
    // A line break would end the value and start a line of its own: the format cannot hold
    // one, so the value is cut there.
    qsizetype cut = value.size();
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == u'\r' || value[i] == u'\n') {
            cut = i;
            break;
        }
    }
    value = value.first(cut);

    // The edits go into a copy because save may throw; m_lines must then still match the file on
    // disk. The indexes found in m_lines hold for the copy, as it is unchanged until then.
    QList<Line> lines = m_lines;
    const qsizetype at = findKey(section, key);
    if (at >= 0) {
        const Line& old = lines[at];
        // The line is rebuilt from the name as the file spells it, not as the caller does. Blanks
        // around the name and "=" are lost: "Key = 1" becomes "Key=2". Passing the old break on
        // keeps a last line without a break as it was.
        lines[at] = parseLine(old.name + u'=' + value.toString(), old.lineBreak);
    } else {
        const QString keyLine = trimmed(key) + u'=' + value.toString();
        const qsizetype s = findSection(section);
        qsizetype insertAt = lines.size();
        if (s >= 0) {
            // After the section's last key, so that blank lines and comments before the next
            // section stay where they are.
            insertAt = s + 1;
            for (qsizetype i = s + 1; i < lines.size() && lines[i].kind != Kind::Section; ++i)
                if (lines[i].kind == Kind::Key)
                    insertAt = i + 1;
        }
        // A last line without a break must gain one, or the new line would be joined to it on
        // disk. In an empty file insertAt is 0 and there is no line before it.
        if (insertAt > 0 && lines[insertAt - 1].lineBreak == Break::None)
            lines[insertAt - 1].lineBreak = m_newLineBreak;
        if (s >= 0) {
            lines.insert(insertAt, parseLine(keyLine, m_newLineBreak));
        } else {
            // Without the section, insertAt is the end of the list, so appending the heading and
            // then the key puts them right after the line completed above.
            lines.append(parseLine(u'[' + trimmed(section) + u']', m_newLineBreak));
            lines.append(parseLine(keyLine, m_newLineBreak));
        }
    }
    save(lines);
    m_lines = std::move(lines);
}

void ProfileFile::writeInteger(QStringView section, QStringView key, int value)
{
    writeString(section, key, QString::number(value));
}

void ProfileFile::writeBool(QStringView section, QStringView key, bool value)
{
    writeString(section, key, value ? u"1" : u"0");
}

void ProfileFile::save(const QList<Line>& lines) const
{
    QString text;
    for (const Line& line : lines) {
        text += line.text;
        switch (line.lineBreak) {
        case Break::None:
            break;
        case Break::CrLf:
            text += u"\r\n";
            break;
        case Break::Lf:
            text += u'\n';
            break;
        case Break::Cr:
            text += u'\r';
            break;
        }
    }
    // Written as UTF-8 whatever encoding was read, so the first write converts a legacy file;
    // decodeProfile then recognises it as well-formed UTF-8.
    const QByteArray bytes = text.toUtf8();
    // The new content goes to a temporary file that is renamed over the old one only when
    // complete, so a failure or a crash never leaves half a settings file.
    QSaveFile file(m_path);
    // The tests run in this order and stop at the first failure, so commit is reached only after
    // every byte was accepted. Without a commit, QSaveFile discards the temporary file and the old
    // one remains.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw Error(QStringLiteral("%1 に書き込めません").arg(nativePath()));
}

} // namespace ordanex
