/*
 * Reads, searches, orders and writes a list of lines, each a display name, a tab and a ProgID.
 * readTargetList keeps the encoding it found beside the lines, for the caller to hand to
 * writeTargetList later. The functions in between work on lines in memory and do not touch the
 * file.
 */
#include "cad/targets/TargetCadList.h"

#include "common/Error.h"
#include "common/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace ordanex {

namespace {

bool lessWithoutCase(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) < 0;
}

Error fileError(const QString& path, const QString& reason)
{
    return Error(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), reason));
}

} // namespace

// Cuts at the first tab. A line without one is taken as a ProgID with an empty name.
TargetEntry splitTargetLine(QStringView line)
{
    const qsizetype tab = line.indexOf(u'\t');
    if (tab < 0)
        return {QString(), line.toString()};
    return {line.left(tab).toString(), line.sliced(tab + 1).toString()};
}

// Looks first for a line that ends in a tab and exactly this ProgID, then for one where the ProgID
// merely begins after a tab. For "App", a later "B\tApp" wins over "A\tApp.1", which matches only
// when no exact line exists. Letter case counts. An empty ProgID finds the first line with a tab.
std::optional<TargetMatch> findTarget(const QList<QStringView>& lines, QStringView progId)
{
    if (!progId.isEmpty()) {
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QStringView line = lines[i];
            const qsizetype tab = line.size() - progId.size() - 1;
            if (tab >= 0 && line[tab] == u'\t' && line.endsWith(progId))
                return TargetMatch{i, tab};
        }
    }
    const QString needle = QLatin1Char('\t') + progId.toString();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const qsizetype tab = lines[i].indexOf(needle);
        if (tab >= 0)
            return TargetMatch{i, tab};
    }
    return std::nullopt;
}

std::optional<QString> targetDisplayName(const QList<QStringView>& lines, QStringView progId)
{
    const auto match = findTarget(lines, progId);
    if (!match)
        return std::nullopt;
    return lines[match->line].left(match->tab).toString();
}

void sortTargetLines(QStringList& lines)
{
    std::stable_sort(lines.begin(), lines.end(), lessWithoutCase);
}

// Expects `lines` in the order sortTargetLines gives. The position is after any equal lines: "b"
// goes to 2 in a, B, c.
qsizetype sortedPosition(const QStringList& lines, QStringView line)
{
    const auto at = std::upper_bound(lines.begin(), lines.end(), line,
                                     [](QStringView a, const QString& b) { return lessWithoutCase(a, b); });
    return at - lines.begin();
}

std::optional<TargetListFile> readTargetList(const QString& path)
{
    const std::optional<QByteArray> bytes = readRegularFile(path, NotRegular::IsNothing);
    if (!bytes)
        return std::nullopt;
    const DecodedText decoded = decodeWithBom(*bytes);
    TargetListFile list;
    list.encoding = decoded.encoding;
    // Copied, since the views point into `decoded`, which ends with this function.
    for (QStringView line : splitLines(decoded.text, FinalBreak::AddsNoLine))
        list.lines.append(line.toString());
    return list;
}

QByteArray encodeTargetList(const QStringList& lines, TextEncoding encoding)
{
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    if (encoding == TextEncoding::Legacy) {
        const QByteArray legacy = encodeText(text, TextEncoding::Legacy, false);
        // Legacy is kept only if the bytes decode to the same text again.
        if (decodeLegacy(legacy) == text)
            return legacy;
        encoding = TextEncoding::Utf8; // é or Hangul would come back as '?'
    }
    return encodeText(text, encoding, true);
}

void writeTargetList(const QString& path, const QStringList& lines, TextEncoding encoding)
{
    if (const auto reason = writeRegularFile(path, encodeTargetList(lines, encoding)))
        throw fileError(path, *reason);
}

} // namespace ordanex
