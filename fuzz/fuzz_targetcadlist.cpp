// The target CAD list: any bytes read as lines; the lines write and read back unchanged, sort
// stably without regard to case, and every ProgID of the list finds a line ending in it.
#include "FuzzSupport.h"

#include "cad/targets/TargetCadList.h"

#include <QFile>
#include <QTemporaryDir>

using namespace ordanex;

namespace {

void writeBytes(const QString& path, const uint8_t* data, size_t size)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    f.write(reinterpret_cast<const char*>(data), qint64(size));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    static const QString path = dir.filePath(QStringLiteral("targets.txt"));

    writeBytes(path, data, size);
    const std::optional<TargetListFile> list = readTargetList(path);
    FUZZ_CHECK(list);
    for (const QString& line : list->lines)
        FUZZ_CHECK(!line.contains(u'\r') && !line.contains(u'\n'));

    // The bytes the list is saved as (a file replaced whole is too slow to fuzz).
    const QByteArray saved = encodeTargetList(list->lines, list->encoding);
    writeBytes(path, reinterpret_cast<const uint8_t*>(saved.constData()), size_t(saved.size()));
    const std::optional<TargetListFile> again = readTargetList(path);
    FUZZ_CHECK(again && again->lines == list->lines);
    FUZZ_CHECK(again->encoding == list->encoding
               || (list->encoding == TextEncoding::Legacy && again->encoding == TextEncoding::Utf8));

    QStringList sorted = list->lines;
    sortTargetLines(sorted);
    for (qsizetype i = 1; i < sorted.size(); ++i)
        FUZZ_CHECK(sorted[i - 1].compare(sorted[i], Qt::CaseInsensitive) <= 0);
    const QList<QStringView> views(sorted.cbegin(), sorted.cend());
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        const qsizetype at = sortedPosition(sorted, sorted[i]);
        FUZZ_CHECK(at > i && (at == sorted.size() || sorted[at].compare(sorted[i], Qt::CaseInsensitive) > 0));

        const TargetEntry entry = splitTargetLine(sorted[i]);
        const bool hasTab = sorted[i].contains(u'\t');
        FUZZ_CHECK((hasTab ? entry.name + u'\t' + entry.progId : entry.progId) == sorted[i]);
        if (!hasTab)
            continue;
        const std::optional<TargetMatch> match = findTarget(views, entry.progId);
        FUZZ_CHECK(match && views[match->line][match->tab] == u'\t'
                   && views[match->line].sliced(match->tab + 1).startsWith(entry.progId));
        // This line ends in a TAB and the id, so the line found does too.
        FUZZ_CHECK(entry.progId.isEmpty() || views[match->line].sliced(match->tab + 1) == entry.progId);
    }
    return 0;
}
