#include "profile/ProfileFile.h"

#include "common/Error.h"
#include "common/Numbers.h"
#include "common/RegularFile.h"
#include "common/TextFile.h"
#include "common/TextUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>

namespace ordanex {

namespace {

bool sameName(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool startsWith(const QByteArray& bytes, QByteArrayView mark)
{
    return bytes.startsWith(mark);
}

bool isUtf16(TextEncoding encoding)
{
    return encoding == TextEncoding::Utf16LE || encoding == TextEncoding::Utf16BE;
}

// Well-formed UTF-8 throughout: how a file without a mark is told from one in the legacy code
// page (plain ASCII counts as UTF-8, the encoding of a new file).
bool readsAsUtf8(const QByteArray& bytes)
{
    // Stateless, so that a sequence cut off at the end counts as an error too.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8.decode(bytes); // the decoding runs on conversion only
    Q_UNUSED(decoded);
    return !utf8.hasError();
}

// Whether the legacy code page carries `text` there and back unchanged; its encoder silently
// puts a substitute in place of what it cannot hold, so only the round trip tells.
bool legacyHolds(QStringView text)
{
    const QString s = text.toString();
    return decodeLegacy(encodeText(s, TextEncoding::Legacy, false)) == s;
}

} // namespace

ProfileFile::ProfileFile(const QString& path) : path_(QFileInfo(path).absoluteFilePath())
{
    try {
        std::optional<QByteArray> bytes = readRegularFile(path_, NotRegular::MissingIsNothing);
        if (!bytes)
            return;
        load(*bytes);
        onDisk_ = std::move(bytes);
    } catch (const Error& e) {
        readError_ = e.text();
        lines_.clear();
    }
}

void ProfileFile::load(const QByteArray& bytes)
{
    qsizetype begin = 0;
    if (startsWith(bytes, "\xEF\xBB\xBF")) {
        encoding_ = TextEncoding::Utf8;
        begin = 3;
    } else if (startsWith(bytes, QByteArrayView("\xFF\xFE", 2))) {
        encoding_ = TextEncoding::Utf16LE;
        begin = 2;
    } else if (startsWith(bytes, QByteArrayView("\xFE\xFF", 2))) {
        encoding_ = TextEncoding::Utf16BE;
        begin = 2;
    } else {
        encoding_ = readsAsUtf8(bytes) ? TextEncoding::Utf8 : TextEncoding::Legacy;
    }
    mark_ = begin > 0;

    // Split on the code units of CR and LF; no other unit of these encodings holds those
    // values, not even a trail byte of the legacy code page.
    const int unit = isUtf16(encoding_) ? 2 : 1;
    const auto unitAt = [&](qsizetype i) -> char16_t {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        if (unit == 1)
            return b0;
        const auto b1 = static_cast<unsigned char>(bytes[i + 1]);
        return encoding_ == TextEncoding::Utf16LE ? char16_t(b0 | b1 << 8) : char16_t(b0 << 8 | b1);
    };
    const auto addLine = [&](qsizetype from, qsizetype to, Break lineBreak) {
        const QByteArray lineBytes = bytes.sliced(from, to - from);
        Line line = parseLine(decodeText(lineBytes, encoding_), lineBreak);
        line.bytes = lineBytes;
        lines_.append(std::move(line));
    };
    const qsizetype n = bytes.size();
    qsizetype start = begin;
    bool breakSeen = false;
    for (qsizetype i = begin; i + unit <= n; i += unit) {
        const char16_t c = unitAt(i);
        if (c != u'\r' && c != u'\n')
            continue;
        Break lineBreak = c == u'\n' ? Break::Lf : Break::Cr;
        const qsizetype end = i;
        if (c == u'\r' && i + 2 * unit <= n && unitAt(i + unit) == u'\n') {
            lineBreak = Break::CrLf;
            i += unit;
        }
        addLine(start, end, lineBreak);
        if (!breakSeen) {
            newLineBreak_ = lineBreak;
            breakSeen = true;
        }
        start = i + unit;
    }
    if (start < n)
        addLine(start, n, Break::None);
}

QString ProfileFile::nativePath() const
{
    return QDir::toNativeSeparators(path_);
}

ProfileFile::Line ProfileFile::parseLine(QString text, Break lineBreak)
{
    Line line;
    line.text = std::move(text);
    line.lineBreak = lineBreak;
    const QStringView t = trimmedView(line.text);
    if (t.startsWith(u'[')) {
        const qsizetype close = t.indexOf(u']');
        if (close > 0) {
            line.kind = Kind::Section;
            line.name = trimmed(t.sliced(1, close - 1));
        }
    } else if (!t.startsWith(u';')) {
        const qsizetype equals = t.indexOf(u'=');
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

qsizetype ProfileFile::findSection(QStringView section) const
{
    const QStringView name = trimmedView(section);
    for (qsizetype i = 0; i < lines_.size(); ++i)
        if (lines_[i].kind == Kind::Section && sameName(lines_[i].name, name))
            return i;
    return -1;
}

qsizetype ProfileFile::findKey(QStringView section, QStringView key) const
{
    const qsizetype s = findSection(section);
    if (s < 0)
        return -1;
    const QStringView name = trimmedView(key);
    for (qsizetype i = s + 1; i < lines_.size() && lines_[i].kind != Kind::Section; ++i)
        if (lines_[i].kind == Kind::Key && sameName(lines_[i].name, name))
            return i;
    return -1;
}

QString ProfileFile::readString(QStringView section, QStringView key, const QString& defaultValue) const
{
    const qsizetype at = findKey(section, key);
    if (at < 0)
        return defaultValue;
    QString value = lines_[at].value;
    if (value.size() > MaxValueLength) {
        qsizetype n = MaxValueLength;
        // Never leave half of a surrogate pair behind.
        if (value[n - 1].isHighSurrogate())
            --n;
        value.truncate(n);
    }
    return value;
}

std::optional<int> ProfileFile::readIntegerIfPresent(QStringView section, QStringView key) const
{
    const qsizetype at = findKey(section, key);
    if (at < 0)
        return std::nullopt;
    return parseInteger(lines_[at].value, IntegerSyntax::DecimalOr0x);
}

int ProfileFile::readInteger(QStringView section, QStringView key, int defaultValue) const
{
    return readIntegerIfPresent(section, key).value_or(defaultValue);
}

bool ProfileFile::readBool(QStringView section, QStringView key, bool defaultValue) const
{
    const std::optional<int> number = readIntegerIfPresent(section, key);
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

    if (!readError_.isEmpty() || !value.isValidUtf16())
        throw Error(QStringLiteral("%1 に書き込めません").arg(nativePath()));

    QList<Line> lines = lines_;
    const qsizetype at = findKey(section, key);
    if (at >= 0) {
        const Line& old = lines[at];
        lines[at] = parseLine(old.name + u'=' + value.toString(), old.lineBreak);
        lines[at].rewritten = true;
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
        if (insertAt > 0 && lines[insertAt - 1].lineBreak == Break::None)
            lines[insertAt - 1].lineBreak = newLineBreak_;
        const auto added = [&](const QString& text) {
            Line line = parseLine(text, newLineBreak_);
            line.rewritten = true;
            return line;
        };
        if (s >= 0) {
            lines.insert(insertAt, added(keyLine));
        } else {
            lines.append(added(u'[' + trimmed(section) + u']'));
            lines.append(added(keyLine));
        }
    }

    TextEncoding encoding = encoding_;
    bool mark = mark_;
    if (encoding == TextEncoding::Legacy && !(legacyHolds(value) && legacyHolds(section) && legacyHolds(key))) {
        encoding = TextEncoding::Utf8;
        mark = true;
    }
    QList<Line> written = lines;
    QByteArray bytes = serialize(written, encoding, mark);
    // A legacy file without a mark whose non-ASCII bytes now happen to form UTF-8 would be
    // read wrongly next time.
    const bool nonAscii = std::any_of(bytes.begin(), bytes.end(), [](char b) { return b & 0x80; });
    if (encoding == TextEncoding::Legacy && nonAscii && readsAsUtf8(bytes)) {
        encoding = TextEncoding::Utf8;
        mark = true;
        written = lines;
        bytes = serialize(written, encoding, mark);
    }
    // A write that changes no byte leaves the file alone, unless it vanished or changed size
    // meanwhile: the settings are written key by key at every exit, and each replacement of the
    // file waits for the disk.
    if (!onDisk_ || bytes != *onDisk_ || QFileInfo(path_).size() != bytes.size())
        save(bytes);
    onDisk_ = std::move(bytes);
    lines_ = std::move(written);
    encoding_ = encoding;
    mark_ = mark;
}

void ProfileFile::writeInteger(QStringView section, QStringView key, int value)
{
    writeString(section, key, QString::number(value));
}

void ProfileFile::writeBool(QStringView section, QStringView key, bool value)
{
    writeString(section, key, value ? u"1" : u"0");
}

QByteArray ProfileFile::serialize(QList<Line>& lines, TextEncoding encoding, bool mark) const
{
    const auto encoded = [&](const QString& text) { return encodeText(text, encoding, false); };
    QByteArray bytes = mark ? encodeText(QString(), encoding, true) : QByteArray();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        Line& line = lines[i];
        // A stray odd byte at the end of a UTF-16 file would shift every unit after it.
        const bool misaligned = isUtf16(encoding) && line.bytes.size() % 2 != 0 && i + 1 < lines.size();
        if (line.rewritten || misaligned) {
            line.bytes = encoded(line.text);
            line.rewritten = false;
        } else if (encoding != encoding_) {
            // Carried over as the old encoding read it, bytes it could not decode included
            // (as its substitute), so that every line reads the same as before.
            line.bytes = encoded(line.text);
        }
        bytes += line.bytes;
        switch (line.lineBreak) {
        case Break::None:
            break;
        case Break::CrLf:
            bytes += encoded(QStringLiteral("\r\n"));
            break;
        case Break::Lf:
            bytes += encoded(QStringLiteral("\n"));
            break;
        case Break::Cr:
            bytes += encoded(QStringLiteral("\r"));
            break;
        }
    }
    return bytes;
}

void ProfileFile::save(const QByteArray& bytes) const
{
    if (writeRegularFile(path_, bytes))
        throw Error(QStringLiteral("%1 に書き込めません").arg(nativePath()));
}

} // namespace ordanex
