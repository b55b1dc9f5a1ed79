/*
 * Exercises the reading and writing of an INI file on real files in a temporary folder, comparing
 * the values returned and the exact bytes left on disk. Each test row starts in a new folder, so
 * it does not meet the files of another. A typical test puts bytes in place, lets a ProfileFile
 * read or write, and then looks at the raw file or asks a second ProfileFile, which cannot answer
 * from the memory of the first. A write that fails throws an Error, whose text is compared with
 * the message expected.
 */
#include "profile/ProfileFile.h"

#include "common/Error.h"
#include "common/TextFile.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <sys/stat.h>

using namespace ordanex;

namespace {

// No test file contains this text, so a default can be told from a value that is present but
// empty.
const QString Default = QStringLiteral("<default>");

// A failing check in here returns from this helper only: the test is marked as failed, but its
// caller goes on. The file is closed on return, so the bytes are on disk before a ProfileFile
// opens it.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Gives empty bytes for a file that cannot be opened, the same as for an empty file. Comparing
// with a non-empty original therefore also proves that the file was readable.
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whatever a write threw, or an empty text when it succeeded.
template <typename Write>
QString errorOf(Write write)
{
    try {
        write();
    } catch (const Error& e) {
        // Only Error is turned into text. Another kind of exception passes through and fails the
        // test.
        return e.text();
    }
    return {};
}

} // namespace

class TestProfileFile : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    // Set by init as a name only. The file does not exist until a test creates it, which is how
    // the tests of a missing file begin.
    QString path_;

private slots:
    // Qt Test calls this before each test function and before each row of its data. Replacing the
    // old QTemporaryDir destroys it and so removes the folder of the row before.
    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        path_ = dir_->filePath(QStringLiteral("ordanex.ini"));
    }

    void readsStrings_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "[Form]\r\nLeft=10\r\n"
                               << "Form"
                               << "Left"
                               << "10";
        QTest::newRow("names in other case") << "[fORM]\r\nLEFT=10"
                                             << "Form"
                                             << "left"
                                             << "10";
        // Blanks and tabs go from around the section name, the key and the value, while those
        // inside the value stay.
        QTest::newRow("blanks around names and value") << " [ Form ]\t\r\n \tLeft  =  \t2, 3 4 \t\r\n"
                                                       << "Form"
                                                       << "Left"
                                                       << "2, 3 4";
        // Only ASCII blanks are trimmed. U+3000 is kept, as it may be a real part of a Japanese
        // name.
        QTest::newRow("ideographic spaces belong to the value") << "[A]\r\nK=\u3000x\u3000"
                                                                << "A"
                                                                << "K"
                                                                << "\u3000x\u3000";
        // The first equals sign ends the key. Later ones, and brackets, are text of the value.
        QTest::newRow("equals and brackets in the value") << "[A]\r\nK=a=b [c]"
                                                          << "A"
                                                          << "K"
                                                          << "a=b [c]";
        QTest::newRow("japanese names") << "[設定]\r\nファイル=部品.csv"
                                        << "設定"
                                        << "ファイル"
                                        << "部品.csv";
        // The key exists, so the answer is the empty text and not the default.
        QTest::newRow("empty value") << "[Text]\r\nHeight=\r\n"
                                     << "Text"
                                     << "Height"
                                     << "";
        QTest::newRow("blank value") << "[Text]\r\nHeight=  \t\r\n"
                                     << "Text"
                                     << "Height"
                                     << "";
        // Names match without regard to case, so both lines are the same key, and the first one
        // counts.
        QTest::newRow("key given twice") << "[A]\r\nK=1\r\nk=2\r\n"
                                         << "A"
                                         << "K"
                                         << "1";
        // None of the odd lines ends section A: one has no equals sign, one no key, one is a
        // comment, and [B lacks its closing bracket. So K=7 still belongs to A.
        QTest::newRow("junk and comments skipped") << "[A]\r\njunk\r\n=5\r\n;K=1\r\n[B\r\nK=7\r\n"
                                                   << "A"
                                                   << "K"
                                                   << "7";
        // A CR alone ends a line too. Otherwise X would have the value 1, a CR and K=7, and K
        // would be missing.
        QTest::newRow("lf and lone cr") << "[A]\nX=1\rK=7"
                                        << "A"
                                        << "K"
                                        << "7";
        QTest::newRow("missing key") << "[Text]\r\nWidth=1\r\n"
                                     << "Text"
                                     << "Height" << Default;
        QTest::newRow("missing section") << "[Other]\r\nHeight=1\r\n"
                                         << "Text"
                                         << "Height" << Default;
        // The search ends at the next section header, even when the wanted section is empty.
        QTest::newRow("key of the next section") << "[Text]\r\n[Other]\r\nHeight=1"
                                                 << "Text"
                                                 << "Height" << Default;
        QTest::newRow("key before any section") << "Height=1\r\n[Text]\r\n"
                                                << "Text"
                                                << "Height" << Default;
        QTest::newRow("commented key") << "[Text]\r\n ; Height=1\r\n"
                                       << "Text"
                                       << "Height" << Default;
        // The first section of a name is the section; a later one of that name is ignored.
        QTest::newRow("section given twice") << "[Text]\r\nA=1\r\n[TEXT]\r\nHeight=2\r\n"
                                             << "Text"
                                             << "Height" << Default;
    }
    void readsStrings()
    {
        QFETCH(QString, content);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        writeBytes(path_, content.toUtf8());
        QCOMPARE(ProfileFile(path_).readString(section, key, Default), expected);
    }

    // A file that exists but cannot be read reads as defaults and is never replaced: its
    // sections may belong to someone else.
    void unreadableFileGivesDefaultsAndIsLeftAlone_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing file") << "missing";
        QTest::newRow("a folder") << "folder";
        QTest::newRow("a named pipe") << "pipe";
        QTest::newRow("no read permission") << "unreadable";
    }
    void unreadableFileGivesDefaultsAndIsLeftAlone()
    {
        QFETCH(QString, kind);
        const QByteArray original("[Foreign]\r\nkey=1\r\n");
        // Runs on each way out, including the early returns of QVERIFY and QSKIP, so an unreadable
        // file does not stay behind with its permissions removed.
        auto restore = qScopeGuard([&] { QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner); });
        if (kind == "folder") {
            QVERIFY(QDir().mkdir(path_));
        } else if (kind == "pipe") {
            // A plain open of a pipe for reading waits until something opens it for writing. If
            // ProfileFile did that, the test would hang here.
            QVERIFY(::mkfifo(QFile::encodeName(path_).constData(), 0600) == 0);
        } else if (kind == "unreadable") {
            writeBytes(path_, original);
            QVERIFY(QFile::setPermissions(path_, QFile::WriteOwner));
            // A privileged user can read the file in spite of its permissions, and then the case
            // cannot be set up.
            if (QFile(path_).open(QIODevice::ReadOnly))
                QSKIP("permissions do not stop reads for this user");
        }
        const QFileInfo before(path_);
        ProfileFile profile(path_);
        QCOMPARE(profile.readString(u"Form", u"Left", Default), Default);
        QCOMPARE(profile.readInteger(u"Form", u"Left", -7), -7);
        QCOMPARE(profile.readBool(u"Form", u"Minimized", true), true);
        // The opposite default is asked for as well, so a fixed answer could not pass both checks.
        QCOMPARE(profile.readBool(u"Form", u"Minimized", false), false);
        // A missing file is no read error, and a write would simply create it. The refusal tested
        // below is for paths where something exists.
        if (kind == "missing") {
            QCOMPARE(profile.readError(), QString());
            return;
        }
        // Only the path and the colon are compared. The reason after them is left open, since it
        // can differ between a folder, a pipe and a file without permission.
        QVERIFY(profile.readError().startsWith(QDir::toNativeSeparators(path_) + QStringLiteral(": ")));
        QCOMPARE(errorOf([&] { profile.writeInteger(u"Form", u"Left", 1); }),
                 QDir::toNativeSeparators(path_) + QStringLiteral(" に書き込めません"));
        const QFileInfo after(path_);
        QCOMPARE(after.isDir(), before.isDir());
        QCOMPARE(after.isFile(), before.isFile());
        QCOMPARE(after.lastModified(), before.lastModified());
        // Hidden and System make the list show temporary files starting with a dot, and the pipe
        // itself. Only the original entry may be there after the refused write.
        QCOMPARE(QDir(dir_->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList{"ordanex.ini"});
        if (kind == "unreadable") {
            // Read permission has to come back before the bytes can be compared.
            QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner);
            QCOMPARE(readBytes(path_), original);
        }
    }

    void readsNumbers_data()
    {
        QTest::addColumn<QString>("value");
        // When false, the text must give the caller's default, and the number column is not used.
        QTest::addColumn<bool>("isNumber");
        QTest::addColumn<int>("number");
        QTest::newRow("decimal") << "10" << true << 10;
        QTest::newRow("zero") << "0" << true << 0;
        QTest::newRow("negative") << "-12" << true << -12;
        QTest::newRow("blanks around") << "  42 " << true << 42;
        QTest::newRow("hexadecimal") << "0x10" << true << 16;
        QTest::newRow("hexadecimal upper case") << "0XfF" << true << 255;
        QTest::newRow("largest") << "2147483647" << true << 2147483647;
        // Written as a subtraction because 2147483648 does not fit an int, so its negation would
        // have a wider type than the column.
        QTest::newRow("smallest") << "-2147483648" << true << int(-2147483647 - 1);
        // One above the largest int is treated as no number, neither wrapped nor cut to the limit.
        QTest::newRow("overflow") << "2147483648" << false << 0;
        QTest::newRow("empty") << "" << false << 0;
        QTest::newRow("word") << "yes" << false << 0;
        // The whole value has to be a number. Leading digits alone are not taken.
        QTest::newRow("trailing junk") << "12abc" << false << 0;
        QTest::newRow("fraction") << "1.5" << false << 0;
        QTest::newRow("prefix only") << "0x" << false << 0;
    }
    void readsNumbers()
    {
        QFETCH(QString, value);
        QFETCH(bool, isNumber);
        QFETCH(int, number);
        writeBytes(path_, ("[S]\r\nK=" + value + "\r\n").toUtf8());
        const ProfileFile profile(path_);
        // 99 is the value of no row, so getting it back proves that the default was used.
        QCOMPARE(profile.readInteger(u"S", u"K", 99), isNumber ? number : 99);
        // A number is true unless it is 0, so -12 reads as true. Words such as yes are no numbers
        // and give the default. The lower-case names also check that case does not matter.
        QCOMPARE(profile.readBool(u"s", u"k", true), isNumber ? number != 0 : true);
        QCOMPARE(profile.readBool(u"s", u"k", false), isNumber ? number != 0 : false);
    }

    void createsMissingFileWithCrLf()
    {
        ProfileFile profile(path_);
        profile.writeInteger(u"Form", u"Left", -12);
        profile.writeInteger(u"Form", u"Top", 0);
        profile.writeString(u"Target", u"ProgID", u"Cad.Application");
        profile.writeBool(u"Check1", u"PLINE", true);
        // Two more sections exist by now, yet this key must go to the end of Form and not to the
        // end of the file.
        profile.writeBool(u"Form", u"Minimized", false);
        // New sections stand in the order of their first write, with no blank line between them,
        // and booleans are stored as 1 and 0.
        QCOMPARE(readBytes(path_),
                 QByteArray("[Form]\r\nLeft=-12\r\nTop=0\r\nMinimized=0\r\n"
                            "[Target]\r\nProgID=Cad.Application\r\n"
                            "[Check1]\r\nPLINE=1\r\n"));
        // Reads answer from the written state, in this object and in a fresh one.
        for (const ProfileFile& p : {profile, ProfileFile(path_)}) {
            // The braces build a list of ProfileFile objects, so the first p is a copy of profile,
            // and its state must survive the copying. The defaults passed here differ from the
            // values expected.
            QCOMPARE(p.readInteger(u"Form", u"Left", 0), -12);
            QCOMPARE(p.readBool(u"Form", u"Minimized", true), false);
            QCOMPARE(p.readBool(u"Check1", u"PLINE", false), true);
            QCOMPARE(p.readString(u"Target", u"ProgID", Default), QStringLiteral("Cad.Application"));
        }
    }

    // Writing back what the file holds leaves it alone (the same file, not a replacement), but
    // a file that vanished or changed size meanwhile is written again.
    void unchangedWriteLeavesFileAlone()
    {
        const QByteArray original("[Form]\r\n  Left = 1 \r\n");
        writeBytes(path_, original);
        // The inode number tells one file from another under the same name. It changes when the
        // file is replaced, even if the bytes are equal, and 0 stands for no file.
        const auto inode = [&] {
            struct stat st {};
            return ::stat(QFile::encodeName(path_).constData(), &st) == 0 ? st.st_ino : ino_t(0);
        };
        const ino_t before = inode();
        ProfileFile profile(path_);
        profile.writeInteger(u"Form", u"Left", 1); // the line is rewritten without its blanks
        QCOMPARE(readBytes(path_), QByteArray("[Form]\r\nLeft=1\r\n"));
        const ino_t written = inode();
        // The changed number shows that a write puts a new file under the name instead of
        // overwriting the old one in place.
        QVERIFY(written != before);
        // The same value again must cause no write at all, so the inode stays.
        profile.writeInteger(u"Form", u"Left", 1);
        QCOMPARE(inode(), written);

        // The profile still holds Left=1 in memory. Comparing the value with that alone would skip
        // the write and leave the file missing.
        QVERIFY(QFile::remove(path_));
        profile.writeInteger(u"Form", u"Left", 1);
        QCOMPARE(readBytes(path_), QByteArray("[Form]\r\nLeft=1\r\n"));
        // The file grows from 16 to 23 bytes behind the profile's back. The change of size is
        // enough to have its own state written again, and Top=2, which it never read, is gone
        // afterwards.
        writeBytes(path_, "[Form]\r\nLeft=1\r\nTop=2\r\n");
        profile.writeInteger(u"Form", u"Left", 1);
        QCOMPARE(readBytes(path_), QByteArray("[Form]\r\nLeft=1\r\n"));
    }

    // Several writes touch only their own lines; everything else stays byte for byte,
    // line breaks included.
    void keepsForeignLines_data()
    {
        QTest::addColumn<QString>("eol");
        QTest::addColumn<bool>("finalBreak");
        QTest::newRow("crlf") << "\r\n" << true;
        QTest::newRow("lf") << "\n" << true;
        QTest::newRow("crlf, no final break") << "\r\n" << false;
    }
    void keepsForeignLines()
    {
        QFETCH(QString, eol);
        QFETCH(bool, finalBreak);
        // join puts breaks between the lines only. The last one gets its break from finalBreak, or
        // from an empty last entry as in the expected text below.
        const auto lines = [&](QStringList l) { return l.join(eol).toUtf8(); };
        writeBytes(path_,
                   lines({"; a neighbour's settings", "orphan=1", "", "[Form]", "  Left = 10  ", "Left=99", "junk line",
                          "", "[Foreign]", "key=value  ", "; trailing comment", "", "[Text]", "Height=3.0"})
                       + (finalBreak ? eol.toUtf8() : QByteArray()));

        ProfileFile profile(path_);
        // Finds [Form] and its first Left in spite of the case, and the file's own spelling stays.
        // The second line, Left=99, must not change.
        profile.writeInteger(u"form", u"LEFT", 20);
        // A new key goes after the last key line of its section, here Left=99, and before the junk
        // line and the blank line.
        profile.writeString(u"FORM", u"Top", u"5");
        // The trailing comment and the blank line of the section stay behind the new key.
        profile.writeString(u"Foreign", u"other", u"x");
        // Without a final break, Height=3.0 is the unfinished last line of the file. It must get
        // its break before Width can follow.
        profile.writeString(u"Text", u"Width", u"0.3");
        // A new section goes to the end of the file, without a blank line before it.
        profile.writeString(u"Target", u"ProgID", u"P");
        profile.writeString(u"Text", u"Height", u"2.5");

        // The empty last entry means a final break in each row, even where the file had none. New
        // lines use the break the file already has, so an LF file gets no CR.
        QCOMPARE(readBytes(path_),
                 lines({"; a neighbour's settings",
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
        // The last character is an ideographic space. It must survive both the write and the read,
        // which trim ASCII blanks only.
        QTest::newRow("ideographic space inside") << QStringLiteral("ボルト\u3000Ｍ６\u3000");
        QTest::newRow("half-width katakana") << QStringLiteral("ﾎﾞﾙﾄ");
        // A new file is UTF-8, so characters without a place in the Japanese code page need no
        // special treatment.
        QTest::newRow("outside windows-31j") << QStringLiteral("𠮷野家 ㈱ \u2014 €");
        // Backslash, semicolon and equals sign are stored as they are: the format has no escapes,
        // and a semicolon starts a comment only at the start of a line.
        QTest::newRow("path") << QStringLiteral("C:\\図面\\a b;c=d.csv");
    }
    void japaneseRoundTrip()
    {
        QFETCH(QString, value);
        ProfileFile(path_).writeString(u"Ordanex", u"FileName", value);
        // UTF-8 without a mark.
        QCOMPARE(readBytes(path_), "[Ordanex]\r\nFileName=" + value.toUtf8() + "\r\n");
        QCOMPARE(ProfileFile(path_).readString(u"Ordanex", u"FileName", Default), value);
    }

    void readsAndKeepsOtherEncodings_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("encoding");
        QTest::addColumn<bool>("mark");
        const QString text = QStringLiteral("[Ordanex]\r\nFileName=部品リスト.csv\r\n");
        const auto row = [&](const char* name, TextEncoding encoding, bool mark) {
            QTest::newRow(name) << encodeText(text, encoding, mark) << int(encoding) << mark;
        };
        // This row and the windows-31j one carry no mark, so the reader has to tell the two
        // encodings apart by the bytes alone.
        row("utf-8", TextEncoding::Utf8, false);
        row("utf-8 mark", TextEncoding::Utf8, true);
        row("utf-16 le mark", TextEncoding::Utf16LE, true);
        row("utf-16 be mark", TextEncoding::Utf16BE, true);
        row("windows-31j", TextEncoding::Legacy, false);
    }
    void readsAndKeepsOtherEncodings()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, encoding);
        QFETCH(bool, mark);
        writeBytes(path_, bytes);
        ProfileFile profile(path_);
        QCOMPARE(profile.readString(u"Ordanex", u"FileName", Default), QStringLiteral("部品リスト.csv"));
        // The full-width digit exists in the legacy code page as well, so no row has a reason to
        // change its encoding.
        profile.writeString(u"Col", u"PickUp", u"２,3");
        QCOMPARE(readBytes(path_),
                 encodeText(QStringLiteral("[Ordanex]\r\nFileName=部品リスト.csv\r\n[Col]\r\nPickUp=２,3\r\n"),
                            TextEncoding(encoding), mark));
    }

    // Lines of other programs keep their bytes, even those that are no text in the file's
    // encoding; a legacy file turns into UTF-8 with a mark only for a value it cannot hold,
    // and then carries every line over as it read it.
    void keepsForeignBytes_data()
    {
        QTest::addColumn<QByteArray>("original");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("expected");
        const auto sjis = [](const QString& t) { return encodeText(t, TextEncoding::Legacy, false); };
        const auto utf8 = [](const QString& t) { return t.toUtf8(); };
        const auto le = [](const QString& t) { return encodeText(t, TextEncoding::Utf16LE, false); };
        const QByteArray mark8("\xEF\xBB\xBF");
        // The byte FF cannot occur in UTF-8. Without a mark it makes the file read as legacy text,
        // and behind a UTF-8 mark it is a broken line that must still be kept.
        const QByteArray junk("raw=\xFF\x80\xFD\r\n");
        const QString foreign = QStringLiteral("[Other]\r\nname=ボルト\r\n");
        const QString ours = QStringLiteral("[Ordanex]\r\nFileName=%1\r\n");

        // The junk line is compared as raw bytes: it must be carried over as it is, not decoded
        // and encoded again.
        QTest::newRow("legacy, value fits")
            << sjis(foreign) + junk << QStringLiteral("部品.csv") << sjis(foreign) + junk + sjis(ours.arg("部品.csv"));
        // The code page has no 𠮷, so the whole file changes to UTF-8 with a mark. The junk line
        // then becomes the text that decodeLegacy made of it, and other values read the same as
        // before.
        QTest::newRow("legacy, value outside the code page")
            << sjis(foreign) + junk << QStringLiteral("𠮷.csv")
            << mark8 + utf8(foreign) + utf8(decodeLegacy(junk)) + utf8(ours.arg("𠮷.csv"));
        // Half-width katakana in the code page can form UTF-8: without a mark such a file would
        // read differently next time.
        QTest::newRow("legacy, would read as utf-8")
            << sjis(QStringLiteral("[Other]\r\nname=ﾂｱ\r\n") + ours.arg("ボルト")) << QStringLiteral("a")
            << mark8 + utf8(QStringLiteral("[Other]\r\nname=ﾂｱ\r\n") + ours.arg("a"));
        // Half a UTF-8 sequence at the very end is no UTF-8: the file is in the code page.
        QTest::newRow("legacy, cut sequence at the end")
            << QByteArray("[Other]\r\nname=x\r\nraw=\xE8") << QStringLiteral("部品.csv")
            << QByteArray("[Other]\r\nname=x\r\nraw=\xE8\r\n") + sjis(ours.arg("部品.csv"));
        // The mark settles the encoding even though the bytes behind it are not valid UTF-8.
        QTest::newRow("utf-8 mark, broken bytes") << mark8 + junk + utf8(foreign) << QStringLiteral("部品.csv")
                                                  << mark8 + junk + utf8(foreign) + utf8(ours.arg("部品.csv"));
        // The missing break has to be added in UTF-16 as well, as two units of two bytes, before
        // the new section starts.
        QTest::newRow("utf-16 le, no final break")
            << QByteArray("\xFF\xFE") + le(QStringLiteral("[Other]\r\nname=ボルト")) << QStringLiteral("部品.csv")
            << QByteArray("\xFF\xFE") + le(QStringLiteral("[Other]\r\nname=ボルト\r\n") + ours.arg("部品.csv"));
    }
    void keepsForeignBytes()
    {
        QFETCH(QByteArray, original);
        QFETCH(QString, value);
        QFETCH(QByteArray, expected);
        writeBytes(path_, original);
        ProfileFile profile(path_);
        // Read before the write, so that the comparison after it shows whether a change of
        // encoding altered what the foreign line says.
        const QString name = profile.readString(u"Other", u"name", Default);
        profile.writeString(u"Ordanex", u"FileName", value);
        QCOMPARE(readBytes(path_), expected);
        QCOMPARE(ProfileFile(path_).readString(u"Ordanex", u"FileName", Default), value);
        QCOMPARE(ProfileFile(path_).readString(u"Other", u"name", Default), name);
        // Without this check, a name that was not found before or after the write would compare as
        // equal defaults.
        QVERIFY(name != Default);
    }

    // What is written reads back as it was given, less what the format itself cannot hold
    // (blanks around it, anything from a line break on, beyond the longest value); a value
    // no encoding can carry is refused and changes nothing.
    void valuesRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("original");
        const QString text = QStringLiteral("[Other]\r\nk=ボルト\r\n");
        // Empty bytes stand for no file at all: the test then removes the file instead of writing
        // an empty one.
        QTest::newRow("new file") << QByteArray();
        QTest::newRow("windows-31j") << encodeText(text, TextEncoding::Legacy, false);
        QTest::newRow("utf-8 mark") << encodeText(text, TextEncoding::Utf8, true);
        QTest::newRow("utf-16 be mark") << encodeText(text, TextEncoding::Utf16BE, true);
    }
    void valuesRoundTrip()
    {
        QFETCH(QByteArray, original);
        // Mixes characters with a meaning in the format, blanks and line breaks, Japanese text,
        // the character of the byte order mark, and halves of surrogate pairs. A high half
        // followed by a low one is a valid character, while a half alone makes the text invalid.
        static const char16_t pool[] = {u'a',   u'Z',   u'0',   u' ',   u'\t',  u'=',   u'[',   u']',
                                        u';',   u'\r',  u'\n',  u'\0',  0x3000, 0x30DC, 0x90E8, 0xFF76,
                                        0xFEFF, 0x00A5, 0x2225, 0xFFFD, 0xD842, 0xDFB7, 0xD800, 0xDC00};
        // The fixed seed gives the same values on each run, so a failing round can be repeated.
        QRandomGenerator random(14);
        for (int round = 0; round < 60; ++round) {
            if (!original.isEmpty())
                writeBytes(path_, original);
            else
                QFile::remove(path_);
            QString value;
            // Rounds 0, 20 and 40 draw up to 2099 units, the others up to 11, since bounded leaves
            // out its upper limit.
            const int length = random.bounded(round % 20 == 0 ? 2100 : 12);
            for (int i = 0; i < length; ++i)
                value += QChar(pool[random.bounded(int(std::size(pool)))]);

            // Works out the stored value apart from ProfileFile, and the order of the steps
            // matters: cut at the first line break, judge validity, trim, then limit the length.
            QString expected = value;
            for (qsizetype i = 0; i < expected.size(); ++i)
                if (expected[i] == u'\r' || expected[i] == u'\n')
                    expected.truncate(i);
            // Judged after the cut at the line break, so half a pair behind the break does not
            // lead to a refusal, but before the length limit, which must not split a pair itself.
            const bool refused = !QStringView(expected).isValidUtf16();
            // The limit of 32 takes in NUL and tab along with the space, but not U+3000.
            while (!expected.isEmpty() && expected.front().unicode() <= 32)
                expected.remove(0, 1);
            while (!expected.isEmpty() && expected.back().unicode() <= 32)
                expected.chop(1);
            if (expected.size() > ProfileFile::MaxValueLength)
                expected.truncate(ProfileFile::MaxValueLength
                                  - (expected[ProfileFile::MaxValueLength - 1].isHighSurrogate() ? 1 : 0));

            const QByteArray before = readBytes(path_);
            ProfileFile profile(path_);
            const QString error = errorOf([&] { profile.writeString(u"Col", u"PickUp", value); });
            if (refused) {
                // Shows the round and the units in hexadecimal, because the value may hold control
                // characters or halves of pairs that do not print.
                QVERIFY2(!error.isEmpty(),
                         QByteArray::number(round) + ' '
                             + QByteArray(reinterpret_cast<const char*>(value.utf16()), value.size() * 2).toHex());
                QCOMPARE(readBytes(path_), before);
                continue;
            }
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QCOMPARE(ProfileFile(path_).readString(u"col", u"pickup", Default), expected);
            // The fresh object above answers from disk, this one from its memory. Both must agree,
            // so the writer has to keep the trimmed and cut value and not the one it was given.
            QCOMPARE(profile.readString(u"col", u"pickup", Default), expected);
            // The foreign line must read the same after each accepted write, also when the value
            // forced a legacy file into another encoding.
            if (!original.isEmpty())
                QCOMPARE(ProfileFile(path_).readString(u"Other", u"k", Default), QStringLiteral("ボルト"));
        }
    }

    void cutsLongValues_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        // The limit counts UTF-16 units, so 𠮷 takes two of them. The last row expects 2046
        // letters, one below the limit, because the pair would begin on the last unit allowed.
        const QString longest(ProfileFile::MaxValueLength, u'a');
        QTest::newRow("longest") << longest << longest;
        QTest::newRow("one more") << longest + u'b' << longest;
        QTest::newRow("far longer") << longest + QString(3000, u'b') << longest;
        // A pair that the cut would split goes as a whole.
        QTest::newRow("surrogate pair at the cut")
            << longest.first(ProfileFile::MaxValueLength - 1) + QStringLiteral("𠮷") << longest.first(2046);
    }
    void cutsLongValues()
    {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        ProfileFile(path_).writeString(u"S", u"K", value);
        QCOMPARE(ProfileFile(path_).readString(u"S", u"K", Default), expected);
    }

    void cutsValueAtLineBreak_data()
    {
        QTest::addColumn<QString>("value");
        // Written as given, this value would add a section and a key of its own to the file. Cut
        // at the first break, only 2,3 is left.
        QTest::newRow("cr lf") << "2,3\r\n[Evil]\r\nk=v";
        QTest::newRow("lf") << "2,3\nk=v";
        QTest::newRow("cr") << "2,3\rk=v";
    }
    void cutsValueAtLineBreak()
    {
        QFETCH(QString, value);
        ProfileFile(path_).writeString(u"Col", u"PickUp", value);
        QCOMPARE(readBytes(path_), QByteArray("[Col]\r\nPickUp=2,3\r\n"));
    }

    void writeFailureChangesNothing_data()
    {
        QTest::addColumn<QString>("blocker");
        // The path leads through ordanex.ini as if it were a folder, so the file can neither be
        // read nor created.
        QTest::newRow("parent is a file") << "file";
        QTest::newRow("read-only folder") << "folder";
        // The folder still allows changes here, so putting a new file in its place could succeed.
        // The file's own permission has to be respected nevertheless.
        QTest::newRow("read-only file") << "readonly";
    }
    void writeFailureChangesNothing()
    {
        QFETCH(QString, blocker);
        const QByteArray original("[Form]\r\nLeft=1\r\n");
        QString path = path_;
        // Gives the permissions back on each way out. QTemporaryDir could not remove the file from
        // a folder without write permission.
        auto restore = qScopeGuard([&] {
            QFile::setPermissions(dir_->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner);
        });
        if (blocker == "file") {
            writeBytes(path_, original);
            path = path_ + QStringLiteral("/設定.ini");
        } else {
            writeBytes(path_, original);
            if (blocker == "folder")
                QVERIFY(QFile::setPermissions(dir_->path(), QFile::ReadOwner | QFile::ExeOwner));
            else
                QVERIFY(QFile::setPermissions(path_, QFile::ReadOwner));
            // Permissions do not stop a privileged user: then there is nothing to test here.
            QFile probe(blocker == "folder" ? dir_->filePath("probe") : path_);
            // Append keeps the probe from emptying the file when it does open, since for the
            // read-only file the probe is the original itself.
            if (probe.open(QIODevice::WriteOnly | QIODevice::Append)) {
                probe.close();
                // Only the folder case created an extra file that has to go.
                if (blocker == "folder")
                    probe.remove();
                QSKIP("permissions do not stop writes for this user");
            }
        }

        ProfileFile profile(path);
        // This is 1 in the two permission cases, where reading still works, and the default where
        // the path leads through a file.
        const QString before = profile.readString(u"Form", u"Left", Default);
        const QString expected =
            QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()) + QStringLiteral(" に書き込めません");
        // The three writes take different ways: change a key, add a key to a section, and add a
        // section. Each must report the same message with the absolute path.
        QCOMPARE(errorOf([&] { profile.writeInteger(u"Form", u"Left", 2); }), expected);
        QCOMPARE(errorOf([&] { profile.writeString(u"Form", u"Top", u"3"); }), expected);
        QCOMPARE(errorOf([&] { profile.writeBool(u"New", u"Key", true); }), expected);

        QCOMPARE(readBytes(path_), original);
        // A temporary file left by a failed write would show up in this list, hidden or not.
        QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"ordanex.ini"});
        // A failed write must not stay in memory either: Left does not read as 2, and Top and New
        // stay unknown. Otherwise reads would report values the file does not hold.
        QCOMPARE(profile.readString(u"Form", u"Left", Default), before);
        QCOMPARE(profile.readString(u"Form", u"Top", Default), Default);
        QCOMPARE(profile.readString(u"New", u"Key", Default), Default);
    }
};

// QCoreApplication is enough for file access, so these tests run without a display.
QTEST_GUILESS_MAIN(TestProfileFile)
#include "tst_profilefile.moc"
