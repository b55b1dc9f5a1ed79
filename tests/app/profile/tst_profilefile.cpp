/*
 * Checks that ProfileFile reads INI files leniently and writes them without disturbing lines it
 * was not asked to change. Before each test, and each data row, init provides a fresh temporary
 * folder; m_path names a file in it that does not exist until the test creates it. Most tests put
 * raw bytes there or write through ProfileFile, then compare the stored bytes, the values read
 * back, or both. A function ending in _data supplies the rows for the test of the same name.
 */
#include "app/profile/ProfileFile.h"

#include "common/Error.h"
#include "common/TextFile.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace ordanex;

namespace {

// Differs from the empty text, so a key without a value can be told from a missing key.
const QString kDefault = QStringLiteral("<default>");

// A failing check here returns from this helper only; the calling test is marked as failed but
// runs on.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A file that cannot be opened reads as empty, so a comparison with expected content fails instead
// of passing unnoticed.
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whatever a write threw, or an empty text when it succeeded.
template <typename Write>
QString errorOf(Write write)
{
    // Only Error becomes text; an exception of another type passes on to the caller.
    try {
        write();
    } catch (const Error& e) {
        return e.text();
    }
    return {};
}

} // namespace

class TestProfileFile : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;

private slots:
    void init()
    {
        // Assigning the new folder destroys the previous one, which removes it from disk along
        // with its files.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_path = m_dir->filePath(QStringLiteral("ordanex.ini"));
    }

    void readsStrings_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "[Form]\r\nLeft=10\r\n" << "Form" << "Left" << "10";
        // Section and key match in any letter case. The last line also has no line break.
        QTest::newRow("names in other case") << "[fORM]\r\nLEFT=10" << "Form" << "left" << "10";
        // Spaces and tabs go around the brackets, the names and the value, while those inside "2,
        // 3 4" stay.
        QTest::newRow("blanks around names and value")
            << " [ Form ]\t\r\n \tLeft  =  \t2, 3 4 \t\r\n" << "Form" << "Left" << "2, 3 4";
        // U+3000 counts as white space for QString::trimmed, so reading must trim more narrowly
        // than that.
        QTest::newRow("ideographic spaces belong to the value")
            << "[A]\r\nK=\u3000x\u3000" << "A" << "K" << "\u3000x\u3000";
        // The first equals sign splits the line; later ones belong to the value, and a bracket
        // there opens no section.
        QTest::newRow("equals and brackets in the value") << "[A]\r\nK=a=b [c]" << "A" << "K" << "a=b [c]";
        QTest::newRow("japanese names") << "[設定]\r\nファイル=部品.csv" << "設定" << "ファイル" << "部品.csv";
        // A key that is present but has nothing after its equals sign gives an empty text, not the
        // default.
        QTest::newRow("empty value") << "[Text]\r\nHeight=\r\n" << "Text" << "Height" << "";
        QTest::newRow("blank value") << "[Text]\r\nHeight=  \t\r\n" << "Text" << "Height" << "";
        // The first of two equal keys wins, and K and k are equal.
        QTest::newRow("key given twice") << "[A]\r\nK=1\r\nk=2\r\n" << "A" << "K" << "1";
        // "[B" lacks its closing bracket and opens no section, so K=7 still belongs to A. The
        // commented K before it must not be taken as the first match.
        QTest::newRow("junk and comments skipped")
            << "[A]\r\njunk\r\n=5\r\n;K=1\r\n[B\r\nK=7\r\n" << "A" << "K" << "7";
        // LF and a single CR each end a line, even when mixed in one file.
        QTest::newRow("lf and lone cr") << "[A]\nX=1\rK=7" << "A" << "K" << "7";
        QTest::newRow("missing key") << "[Text]\r\nWidth=1\r\n" << "Text" << "Height" << kDefault;
        QTest::newRow("missing section") << "[Other]\r\nHeight=1\r\n" << "Text" << "Height" << kDefault;
        // The search must stop at the next header, even when the wanted section is empty.
        QTest::newRow("key of the next section") << "[Text]\r\n[Other]\r\nHeight=1" << "Text" << "Height"
                                                 << kDefault;
        QTest::newRow("key before any section") << "Height=1\r\n[Text]\r\n" << "Text" << "Height" << kDefault;
        // The semicolon marks a comment even behind a leading blank.
        QTest::newRow("commented key") << "[Text]\r\n ; Height=1\r\n" << "Text" << "Height" << kDefault;
        // The first section of a name is the section; a later one of that name is ignored.
        QTest::newRow("section given twice") << "[Text]\r\nA=1\r\n[TEXT]\r\nHeight=2\r\n" << "Text" << "Height"
                                             << kDefault;
    }
    void readsStrings()
    {
        QFETCH(QString, content);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        writeBytes(m_path, content.toUtf8());
        QCOMPARE(ProfileFile(m_path).readString(section, key, kDefault), expected);
    }

    void unreadableFileGivesDefaults_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::newRow("missing file") << false;
        QTest::newRow("a folder") << true;
    }
    void unreadableFileGivesDefaults()
    {
        QFETCH(bool, folder);
        // A folder in the file's place exists but cannot be read as a file, which must end in
        // defaults just like a missing file.
        if (folder)
            QVERIFY(QDir().mkdir(m_path));
        const ProfileFile profile(m_path);
        QCOMPARE(profile.readString(u"Form", u"Left", kDefault), kDefault);
        QCOMPARE(profile.readInteger(u"Form", u"Left", -7), -7);
        // Asked with both defaults, so that a fixed answer cannot pass.
        QCOMPARE(profile.readBool(u"Form", u"Minimized", true), true);
        QCOMPARE(profile.readBool(u"Form", u"Minimized", false), false);
        // In the folder row, the folder must still be there after the reads.
        QCOMPARE(QFileInfo(m_path).isDir(), folder);
    }

    void readsNumbers_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("isNumber");
        // Counts only where isNumber is true; the zeros in the other rows are fillers.
        QTest::addColumn<int>("number");
        QTest::newRow("decimal") << "10" << true << 10;
        QTest::newRow("zero") << "0" << true << 0;
        QTest::newRow("negative") << "-12" << true << -12;
        QTest::newRow("blanks around") << "  42 " << true << 42;
        QTest::newRow("hexadecimal") << "0x10" << true << 16;
        QTest::newRow("hexadecimal upper case") << "0XfF" << true << 255;
        QTest::newRow("largest") << "2147483647" << true << 2147483647;
        // Written as a subtraction because 2147483648 does not fit an int, and the minus sign is
        // applied only after the literal.
        QTest::newRow("smallest") << "-2147483648" << true << int(-2147483647 - 1);
        // One above the largest int gives the default; it must not wrap round to a negative
        // number.
        QTest::newRow("overflow") << "2147483648" << false << 0;
        QTest::newRow("empty") << "" << false << 0;
        QTest::newRow("word") << "yes" << false << 0;
        QTest::newRow("trailing junk") << "12abc" << false << 0;
        // Not cut down to 1: a value counts as a number only when all of it is a whole number.
        QTest::newRow("fraction") << "1.5" << false << 0;
        QTest::newRow("prefix only") << "0x" << false << 0;
    }
    void readsNumbers()
    {
        QFETCH(QString, value);
        QFETCH(bool, isNumber);
        QFETCH(int, number);
        writeBytes(m_path, ("[S]\r\nK=" + value + "\r\n").toUtf8());
        const ProfileFile profile(m_path);
        // 99 is no row's number, so a default cannot be mistaken for a parsed value.
        QCOMPARE(profile.readInteger(u"S", u"K", 99), isNumber ? number : 99);
        // Any number other than 0 is true, -12 included. A word such as "yes" is no number and
        // gives the default, which is why both defaults are tried.
        QCOMPARE(profile.readBool(u"s", u"k", true), isNumber ? number != 0 : true);
        QCOMPARE(profile.readBool(u"s", u"k", false), isNumber ? number != 0 : false);
    }

    void createsMissingFileWithCrLf()
    {
        ProfileFile profile(m_path);
        profile.writeInteger(u"Form", u"Left", -12);
        profile.writeInteger(u"Form", u"Top", 0);
        profile.writeString(u"Target", u"ProgID", u"Cad.Application");
        profile.writeBool(u"Check1", u"PLINE", true);
        // Goes back to a section that is no longer the last one: the key must land at the end of
        // Form, before Target, and not at the end of the file.
        profile.writeBool(u"Form", u"Minimized", false);
        QCOMPARE(readBytes(m_path), QByteArray("[Form]\r\nLeft=-12\r\nTop=0\r\nMinimized=0\r\n"
                                               "[Target]\r\nProgID=Cad.Application\r\n"
                                               "[Check1]\r\nPLINE=1\r\n"));
        // Reads answer from the written state, in this object and in a fresh one.
        for (const ProfileFile& p : {profile, ProfileFile(m_path)}) {
            QCOMPARE(p.readInteger(u"Form", u"Left", 0), -12);
            QCOMPARE(p.readBool(u"Form", u"Minimized", true), false);
            QCOMPARE(p.readBool(u"Check1", u"PLINE", false), true);
            QCOMPARE(p.readString(u"Target", u"ProgID", kDefault), QStringLiteral("Cad.Application"));
        }
    }

    // Several writes touch only their own lines; everything else stays byte for byte,
    // line breaks included.
    void keepsForeignLines_data()
    {
        QTest::addColumn<QString>("eol");
        QTest::addColumn<bool>("finalBreak");
        QTest::newRow("crlf") << "\r\n" << true;
        QTest::newRow("lf") << "\n" << true;
        // Here the last line has to be given a break before anything can follow it, so the
        // expected text below ends with a break in this row too.
        QTest::newRow("crlf, no final break") << "\r\n" << false;
    }
    void keepsForeignLines()
    {
        QFETCH(QString, eol);
        QFETCH(bool, finalBreak);
        // The separator stands only between entries, so a final break needs an empty last entry,
        // as in the expected list, or has to be appended.
        const auto lines = [&](QStringList l) { return l.join(eol).toUtf8(); };
        writeBytes(m_path, lines({"; a neighbour's settings",
                                  "orphan=1",
                                  "",
                                  "[Form]",
                                  "  Left = 10  ",
                                  "Left=99",
                                  "junk line",
                                  "",
                                  "[Foreign]",
                                  "key=value  ",
                                  "; trailing comment",
                                  "",
                                  "[Text]",
                                  "Height=3.0"})
                               + (finalBreak ? eol.toUtf8() : QByteArray()));

        ProfileFile profile(m_path);
        // Changes the first Left line only, although the names are given in other case. The
        // rewritten line loses its blanks, and Left=99 stays.
        profile.writeInteger(u"form", u"LEFT", 20);
        profile.writeString(u"FORM", u"Top", u"5");
        profile.writeString(u"Foreign", u"other", u"x");
        // Inserted before Height is changed further down, so that later write must still find its
        // line after others have been added.
        profile.writeString(u"Text", u"Width", u"0.3");
        profile.writeString(u"Target", u"ProgID", u"P");
        profile.writeString(u"Text", u"Height", u"2.5");

        // A new key goes behind the last key line of its section: Top follows Left=99 and precedes
        // the junk line, and other precedes the trailing comment. A new section goes to the end of
        // the file.
        QCOMPARE(readBytes(m_path), lines({"; a neighbour's settings",
                                           "orphan=1",
                                           "",
                                           "[Form]",
                                           "Left=20",
                                           "Left=99",
                                           "Top=5",
                                           "junk line",
                                           "",
                                           "[Foreign]",
                                           "key=value  ",
                                           "other=x",
                                           "; trailing comment",
                                           "",
                                           "[Text]",
                                           "Height=2.5",
                                           "Width=0.3",
                                           "[Target]",
                                           "ProgID=P",
                                           ""}));
    }

    void japaneseRoundTrip_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("file name") << QStringLiteral("部品リスト①.csv");
        // The ideographic space at the end must survive both the writing and the reading.
        QTest::newRow("ideographic space inside") << QStringLiteral("ボルト\u3000Ｍ６\u3000");
        QTest::newRow("half-width katakana") << QStringLiteral("ﾎﾞﾙﾄ");
        // The first character takes two UTF-16 units, so a surrogate pair makes the trip as well.
        QTest::newRow("outside windows-31j") << QStringLiteral("𠮷野家 ㈱ \u2014 €");
        // A semicolon and an equals sign inside a value need no escaping, and backslashes are kept
        // as they are.
        QTest::newRow("path") << QStringLiteral("C:\\図面\\a b;c=d.csv");
    }
    void japaneseRoundTrip()
    {
        QFETCH(QString, value);
        // This object is gone before the value is read below, so the value can only come from the
        // file.
        ProfileFile(m_path).writeString(u"Ordanex", u"FileName", value);
        // UTF-8 without a mark.
        QCOMPARE(readBytes(m_path), "[Ordanex]\r\nFileName=" + value.toUtf8() + "\r\n");
        QCOMPARE(ProfileFile(m_path).readString(u"Ordanex", u"FileName", kDefault), value);
    }

    void readsOtherEncodings_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QString text = QStringLiteral("[Ordanex]\r\nFileName=部品リスト.csv\r\n");
        // The last argument chooses the byte order mark. The first and last rows have none, so
        // their encoding must be recognised from the bytes alone.
        QTest::newRow("utf-8") << encodeText(text, TextEncoding::Utf8, false);
        QTest::newRow("utf-8 mark") << encodeText(text, TextEncoding::Utf8, true);
        QTest::newRow("utf-16 le mark") << encodeText(text, TextEncoding::Utf16LE, true);
        QTest::newRow("utf-16 be mark") << encodeText(text, TextEncoding::Utf16BE, true);
        QTest::newRow("windows-31j") << encodeText(text, TextEncoding::Legacy, false);
    }
    void readsOtherEncodings()
    {
        QFETCH(QByteArray, bytes);
        writeBytes(m_path, bytes);
        ProfileFile profile(m_path);
        QCOMPARE(profile.readString(u"Ordanex", u"FileName", kDefault), QStringLiteral("部品リスト.csv"));
        // A write turns the file into UTF-8 without losing what it held.
        profile.writeString(u"Col", u"PickUp", u"2,3");
        // The same bytes are expected in every row, so a write also drops a mark the file had.
        QCOMPARE(readBytes(m_path), QStringLiteral("[Ordanex]\r\nFileName=部品リスト.csv\r\n[Col]\r\nPickUp=2,3\r\n")
                                        .toUtf8());
    }

    void cutsLongValues_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        // Lengths count UTF-16 units. In the last row a character of two units straddles the
        // limit; keeping its first half would leave a broken surrogate, so only the 2046 letters
        // before it remain.
        const QString longest(ProfileFile::maxValueLength, u'a');
        QTest::newRow("longest") << longest << longest;
        QTest::newRow("one more") << longest + u'b' << longest;
        QTest::newRow("far longer") << longest + QString(3000, u'b') << longest;
        // A pair that the cut would split goes as a whole.
        QTest::newRow("surrogate pair at the cut")
            << longest.first(ProfileFile::maxValueLength - 1) + QStringLiteral("𠮷") << longest.first(2046);
    }
    void cutsLongValues()
    {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        ProfileFile(m_path).writeString(u"S", u"K", value);
        QCOMPARE(ProfileFile(m_path).readString(u"S", u"K", kDefault), expected);
    }

    void cutsValueAtLineBreak_data()
    {
        QTest::addColumn<QString>("value");
        // Without the cut, this value would add a section and a key of its own to the file.
        QTest::newRow("cr lf") << "2,3\r\n[Evil]\r\nk=v";
        QTest::newRow("lf") << "2,3\nk=v";
        QTest::newRow("cr") << "2,3\rk=v";
    }
    void cutsValueAtLineBreak()
    {
        QFETCH(QString, value);
        ProfileFile(m_path).writeString(u"Col", u"PickUp", value);
        // Comparing the whole file shows that nothing behind the break was written anywhere.
        QCOMPARE(readBytes(m_path), QByteArray("[Col]\r\nPickUp=2,3\r\n"));
    }

    void writeFailureChangesNothing_data()
    {
        QTest::addColumn<QString>("blocker");
        QTest::newRow("parent is a file") << "file";
        // The file itself stays writable here, so this row expects a write to need the folder as
        // well, as one does that puts a new file in place of the old.
        QTest::newRow("read-only folder") << "folder";
        // On Unix a rename can replace a read-only file in a writable folder, so the file's own
        // permission has to be respected too.
        QTest::newRow("read-only file") << "readonly";
    }
    void writeFailureChangesNothing()
    {
        QFETCH(QString, blocker);
        const QByteArray original("[Form]\r\nLeft=1\r\n");
        QString path = m_path;
        // Runs on every way out, a failed check or a skip included. Without its write permission
        // back, the folder could not be emptied and removed.
        auto restore = qScopeGuard([&] {
            QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
        });
        if (blocker == "file") {
            writeBytes(m_path, original);
            // Treats the existing file as a folder, so nothing can be created under this path.
            path = m_path + QStringLiteral("/設定.ini");
        } else {
            writeBytes(m_path, original);
            if (blocker == "folder")
                QVERIFY(QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::ExeOwner));
            else
                QVERIFY(QFile::setPermissions(m_path, QFile::ReadOwner));
            // Permissions do not stop a privileged user: then there is nothing to test here.
            QFile probe(blocker == "folder" ? m_dir->filePath("probe") : m_path);
            // Append keeps the content when the file does open; WriteOnly alone would empty it.
            if (probe.open(QIODevice::WriteOnly | QIODevice::Append)) {
                probe.close();
                // Opening created this file, whereas in the other row the probe is the profile
                // itself and must stay.
                if (blocker == "folder")
                    probe.remove();
                QSKIP("permissions do not stop writes for this user");
            }
        }

        ProfileFile profile(path);
        // The default when the parent is a file, since nothing can be read there, and "1" in the
        // other two rows.
        const QString before = profile.readString(u"Form", u"Left", kDefault);
        const QString expected = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())
                                 + QStringLiteral(" に書き込めません");
        // Three kinds of change are tried: a present key, a new key in a present section, and a
        // new section. Each must raise the same error, naming the full path.
        QCOMPARE(errorOf([&] { profile.writeInteger(u"Form", u"Left", 2); }), expected);
        QCOMPARE(errorOf([&] { profile.writeString(u"Form", u"Top", u"3"); }), expected);
        QCOMPARE(errorOf([&] { profile.writeBool(u"New", u"Key", true); }), expected);

        QCOMPARE(readBytes(m_path), original);
        // Hidden files are listed too, so a temporary file left behind by a failed write would
        // show up.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"ordanex.ini"});
        // The object must not keep the refused values either, or its reads would disagree with the
        // file.
        QCOMPARE(profile.readString(u"Form", u"Left", kDefault), before);
        QCOMPARE(profile.readString(u"Form", u"Top", kDefault), kDefault);
        QCOMPARE(profile.readString(u"New", u"Key", kDefault), kDefault);
    }
};

// Runs on a core application without a GUI, as nothing here needs a window.
QTEST_GUILESS_MAIN(TestProfileFile)
#include "tst_profilefile.moc"
