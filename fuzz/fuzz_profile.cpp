// The settings file: read any bytes, write a value, read it back; other keys keep their values.
#include "FuzzSupport.h"

#include "common/Error.h"
#include "profile/ProfileFile.h"

#include <QFile>
#include <QTemporaryDir>

using namespace ordanex;

namespace {

// The same names serve as sections and as keys. "a" and "A" have to meet as one name, while the
// full-width form is a name of its own that a write to "Form" must not touch.
const char16_t* const kNames[] = {u"Form", u"Left", u"Text", u"Height", u"Col", u"PickUp", u"a", u"A", u"Ｆｏｒｍ"};

// Predicts what a written value reads back as. The order counts: the cut at the first line break
// comes first, then the trimming, then the length limit. For example "  ab \ncd" becomes "  ab "
// and then "ab".
QString expectedAfterWrite(QString value)
{
    for (qsizetype i = 0; i < value.size(); ++i)
        if (value[i] == u'\r' || value[i] == u'\n') {
            value.truncate(i);
            break;
        }
    qsizetype begin = 0, end = value.size();
    while (begin < end && value[begin].unicode() <= 32)
        ++begin;
    while (end > begin && value[end - 1].unicode() <= 32)
        --end;
    value = value.sliced(begin, end - begin);
    // The limit applies to the trimmed text. If the last unit that fits is the first half of a
    // surrogate pair, the cut falls one unit earlier, so that no half pair is left at the end.
    if (value.size() > ProfileFile::MaxValueLength)
        value.truncate(ProfileFile::MaxValueLength
                       - (value[ProfileFile::MaxValueLength - 1].isHighSurrogate() ? 1 : 0));
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    static const QString path = dir.filePath(QStringLiteral("ordanex.ini"));

    FuzzedDataProvider provider(data, size);
    const QString section = QString::fromUtf16(provider.PickValueInArray(kNames));
    const QString key = QString::fromUtf16(provider.PickValueInArray(kNames));
    const QString value = fuzz::consumeUnits(provider, 2100);
    const std::vector<uint8_t> file = provider.ConsumeRemainingBytes<uint8_t>();
    {
        // The inner scope closes the file, so its bytes are on disk before ProfileFile reads the
        // path.
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(reinterpret_cast<const char*>(file.data()), qint64(file.size()));
    }

    ProfileFile profile(path);
    // A flat list of the values before the write, in the order of the nested loops. The comparison
    // below runs the same loops and finds each value by counting i along.
    QStringList before;
    for (const char16_t* s : kNames)
        for (const char16_t* k : kNames)
            before << profile.readString(s, k, QStringLiteral("<none>"));

    try {
        profile.writeString(section, key, value);
    } catch (const Error&) {
        // Only half a surrogate pair is refused.
        qsizetype cut = 0;
        while (cut < value.size() && value[cut] != u'\r' && value[cut] != u'\n')
            ++cut;
        FUZZ_CHECK(!QStringView(value).first(cut).isValidUtf16());
        return 0;
    }

    const ProfileFile reread(path);
    FUZZ_CHECK(reread.readString(section, key, QStringLiteral("<none>")) == expectedAfterWrite(value));
    qsizetype i = 0;
    for (const char16_t* s : kNames)
        for (const char16_t* k : kNames) {
            const QString now = reread.readString(s, k, QStringLiteral("<none>"));
            if (!(QStringView(s).compare(section, Qt::CaseInsensitive) == 0
                  && QStringView(k).compare(key, Qt::CaseInsensitive) == 0))
                FUZZ_CHECK(now == before[i]);
            // Counts the written pair as well, although it is not compared; otherwise later values
            // would be held against the wrong entry.
            ++i;
        }
    return 0;
}
