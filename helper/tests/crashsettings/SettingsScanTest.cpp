// The programs' own reading of a settings file against Qt's: QSettings reads each text of the table,
// and the scan must find the same keys of [General] with the same values.

#include "helper/crashsettings/SettingsScan.h"

#include "testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>

#include <sys/stat.h>
#include <unistd.h>

#include <iterator>
#include <map>
#include <ostream>
#include <random>
#include <string>

namespace {

// One row of the comparison table. name becomes the test's suffix through the name generator at
// the end of INSTANTIATE_TEST_SUITE_P, so each name must be unique and made of letters and digits
// only. text is written to the file byte for byte.
struct TextCase {
    const char* name;
    std::string text;
};

// Lets gtest show a failing case by its name instead of dumping its text, whose bytes include
// carriage returns, tabs and bytes that are no UTF-8.
void PrintTo(const TextCase& c, std::ostream* out)
{
    *out << c.name;
}

// Each key of [General] and its value, in UTF-8 for the test's messages.
using Keys = std::map<std::string, std::string>;

// Fixture shared by the table and the random test. Each test writes the bytes to a file in the
// fixture's folder and has QSettings read that file, then compares the result with the scan's map
// of the very same bytes.
class SettingsScanAgainstQt : public ::testing::TestWithParam<TextCase> {
protected:
    // What Qt reads of [General]: each key's text, or its texts joined by "|" after "list:".
    static Keys ReadByQt(const QString& file)
    {
        // Keys are turned into std::string so that a mismatch prints as readable text in
        // EXPECT_EQ. A std::map orders its keys, so the two maps compare equal whatever order
        // either reader found the keys in.
        Keys read;
        // IniFormat puts the keys of [General] at the top level, so childKeys() at the root are
        // the keys QSettings gives to [General].
        QSettings settings(file, QSettings::IniFormat);
        for (const QString& key : settings.childKeys()) {
            // A value with an unquoted comma comes back as a QStringList. The "list:" mark keeps
            // such a list apart from a single text that happens to hold '|', so a disagreement on
            // the kind of value also fails the comparison.
            const QVariant value = settings.value(key);
            read[key.toStdString()] =
                (value.type() == QVariant::StringList
                     ? QStringLiteral("list:") + value.toStringList().join(QLatin1Char('|'))
                     : value.toString())
                    .toStdString();
        }
        return read;
    }

    // The same from the scan: the last line of each key, its value read as Qt reads it.
    static Keys ReadByScan(const QByteArray& bytes)
    {
        // The scan returns the lines it assigns to [General] in file order. text.utf8 is passed on
        // to ReadQtSettingValue so that each value's bytes are turned into text the way the scan
        // decided for the whole file.
        const SettingsText text = ScanSettingsText(bytes);
        Keys read;
        // A key set on several lines appears once per line. Each assignment to read[key]
        // overwrites the one before, so the last line wins, which is what TwoLinesOfAKey expects
        // Qt to do.
        for (const SettingLine& line : text.general) {
            // Qt's section separator: such a key is not one of [General]'s own.
            if (line.key.contains(QLatin1Char('/')))
                continue;
            // valueStart and valueEnd are offsets into bytes, so the same buffer that was scanned
            // must be passed here.
            const QtSettingValue value = ReadQtSettingValue(bytes, line.valueStart, line.valueEnd, text.utf8);
            // A value that is not a list is shown from its first text only, mirroring ReadByQt's
            // toString().
            QString shown = value.isList ? QStringLiteral("list:") + value.texts.join(QLatin1Char('|'))
                                         : value.texts.front();
            // Qt's mark of a text that starts with "@".
            if (!value.isList && shown.startsWith(QLatin1String("@@")))
                shown.remove(0, 1);
            read[line.key.toStdString()] = shown.toStdString();
        }
        return read;
    }

    // Each fixture instance gets its own folder, so the file of one table case cannot affect
    // another. The random test writes a separately numbered file for each text.
    travok::testing::TemporaryFolder mFolder{"settings-scan"};
};

// Qt reads only from a file, so the text is written to disk first, while the scan is given the
// same bytes from memory.
TEST_P(SettingsScanAgainstQt, FindsWhatQtReads)
{
    const QString file = QString::fromStdString(mFolder.File("read.conf"));
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::WriteOnly));
    // QFile opened WriteOnly without the Text flag writes the bytes unchanged. Carriage returns
    // and the byte order mark therefore reach Qt exactly as the table holds them.
    const QByteArray bytes = QByteArray::fromStdString(GetParam().text);
    written.write(bytes);
    written.close();
    const Keys byQt = ReadByQt(file);
    // Without this guard, a text of which Qt reads nothing would pass trivially against an empty
    // scan and prove nothing about the scan.
    ASSERT_FALSE(byQt.empty()) << "Qt reads no key of the text";
    // The maps are compared whole: an extra key, a missing key or a different value each fail the
    // case.
    EXPECT_EQ(ReadByScan(bytes), byQt);
}

// The last argument names each instance after its case, e.g.
// Texts/SettingsScanAgainstQt.FindsWhatQtReads/Escapes. This is why every case name must be a
// valid, unique test name.
INSTANTIATE_TEST_SUITE_P(
    Texts, SettingsScanAgainstQt,
    ::testing::Values(
        TextCase{"CommentAfterAValue",
                 "[General]\nAllowedOrigins=https://a.test:8443 ; old https://commented.test:8443\n"
                 "DebugLogging=4 ; verbose\nPassword=sec;ret\nQuoted=\"sec;ret\" ; kept\n"},
        TextCase{"TwoLinesOfAKey",
                 "[General]\nAllowedOrigins=https://one.test\nAllowedOrigins=https://two.test\n"},
        TextCase{"HeaderWithAComment",
                 "[General] ; site defaults\nReporterBehavior=Never\nCrashUploadPort=2121\n"},
        TextCase{"HeaderWithBlanksInside", "[ General ]\nReporterBehavior=Never\n"},
        TextCase{"HeaderWithTabsInCapitals", "[\tGENERAL\t]\nReporterBehavior=Never\n"},
        TextCase{"HeaderWithTextAfterIt", "[General]junk=1\nReporterBehavior=Never\n"},
        TextCase{"HeaderIndented", "   [General]\n  ReporterBehavior=Never\n"},
        TextCase{"HeaderWithoutBracket", "a=1\n[General\nb=2\n"},
        TextCase{"HeaderCutByASemicolon", "a=1\n[Gen;eral]\nb=2\n[General]\nc=3\n"},
        TextCase{"CarriageReturnsOnly", "[General]\rReporterBehavior=Never\rDebugLogging=4 ; x\r"},
        TextCase{"CarriageReturnLineFeeds", "[General]\r\nReporterBehavior=Never\r\nDebugLogging=4\r\n"},
        TextCase{"MixedLineBreaks", "a=1\r\nb=2\rc=3\n\n\rd=4"},
        TextCase{"ByteOrderMarkThenHeader", "\xEF\xBB\xBF[General]\nAllowedOrigins=https://b\xC3\xBC.test\n"},
        TextCase{"ByteOrderMarkThenKeys",
                 "\xEF\xBB\xBF"
                 "AllowedOrigins=https://a.test\nDebugLogging=4\n"},
        TextCase{"ByteOrderMarkThenComment", "\xEF\xBB\xBF; note\nDebugLogging=4\n"},
        TextCase{"LatinBytesWithoutMark", "Host=b\xFC.test\nUser=j\xC3\xBCrgen\n"},
        TextCase{"KeysBeforeAnySection", "a=1\n[Other]\na=2\nb=3\n[General]\nc=4\n"},
        TextCase{"GeneralSectionTwice", "[General]\na=1\n[Other]\na=2\n[general]\na=3\nb=4\n"},
        TextCase{"CommentLines", "; one\n  ;two=2\n[General]\n;three=3\n#four=4\n\n\n  five = 5  \n"},
        TextCase{"QuoteThatRunsOn", "a=\"x\nb=2\nc=\"\nd=4\n"},
        TextCase{"QuoteThatNeverCloses", "a=1\nb=\"x;y\nc=3\n"},
        TextCase{"QuotesKeepWhatTheyHold", "a=\" x ; y \"\nb=\"x\",\"y\"\nc=  \"x\" y \"z\"  \nd=\"\"\n"},
        TextCase{"ListsAndBlanks", "a=x, y ,z\nb=,\nc=\" a , b \",c , d \nd=x,\ne=,x\n"},
        TextCase{"Escapes",
                 "a=\\a\\b\\f\\n\\r\\t\\v\\\"\\'\\?\\\\\nb=\\x41\\x4a\\x263a!\nc=\\101\\7\\0\nd=x\\qy\\;z\n"
                 "e=\\xg\nf=\\x\ng=ab  \\\nh=ab  \\t\n"},
        TextCase{"ContinuedLines",
                 "a=x\\\ny\nb=x\\\r\ny\r\nc=x\\\ry\rd=x\\\n\\\n  y\ne=x;y\\\nf=1\ng=  x  \\\n  y  \n"},
        TextCase{"ContinuedKey", "a\\\nb=1\nc=2\n"},
        TextCase{"EqualsInValueAndQuotes", "a=b=c\n\"k=1\"=v\nd==e\n"},
        TextCase{"LinesWithoutEquals", "a=1\njust words\nb\nc=3\n"},
        TextCase{"KeyEscapes", "%41llowed=1\n%U0042=2\n%4=3\n%zz=4\nk%=5\n"},
        TextCase{"EmptyValues", "a=\nb= ; c\nc=;\nd=  \n"}, TextCase{"TypeMarks", "a=@@home\nc=plain@\n"},
        TextCase{"BlanksAroundKeysAndValues", " \t key one \t=\t value one \t\n\tk2=v2\n"},
        TextCase{"NoLineBreakAtTheEnd", "[General]\na=1\nb=2"},
        TextCase{"BackslashAtTheEnd", "a=1\nb=ab  \\"},
        TextCase{"HexEscapeWithoutDigitsAtTheEnd", "a=1\nb=ab  \\x"}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return info.param.name; });

// Texts made of the characters Qt reads specially, at random (the same ones every run): beyond the
// table's cases, the scan finds what Qt finds.
TEST_F(SettingsScanAgainstQt, AgreesOnTextsOfSpecialCharacters)
{
    // There are 27 entries, each drawn with equal chance by index. Because "=" is listed twice it
    // is drawn with chance 2 in 27. std::string(1, '\0') carries a NUL byte that a string literal
    // would cut off.
    static const std::string kPieces[] = {"a",           "k",   "=",
                                          "=",           "\"",  ";",
                                          "\\",          "\n",  "\r",
                                          "\r\n",        " ",   "\t",
                                          "\f",          ",",   "[General]",
                                          "[ general ]", "[x]", "[",
                                          "]",           "%41", "1",
                                          "\\x4",        "\\n", "\xEF\xBB\xBF",
                                          "\xC3\xA9",    "#",   std::string(1, '\0')};
    // A fixed seed gives the same 1000 texts on every run, so any failure can be reproduced. The
    // standard fixes mt19937's sequence for a given seed.
    std::mt19937 random(85);
    for (int text = 0; text < 1000; ++text) {
        // About one text in five (random() % 5 == 0) starts with the byte order mark, so texts
        // both with and without it are tried.
        QByteArray bytes = random() % 5 == 0 ? "\xEF\xBB\xBF" : "";
        // Each text has 0 to 29 pieces. Zero pieces gives an empty file or one holding only the
        // mark, and the scan must then agree with Qt as well.
        for (int piece = random() % 30; piece > 0; --piece)
            bytes += QByteArray::fromStdString(kPieces[random() % std::size(kPieces)]);
        const QString file = QString::fromStdString(mFolder.File("random" + std::to_string(text) + ".conf"));
        QFile written(file);
        ASSERT_TRUE(written.open(QIODevice::WriteOnly));
        written.write(bytes);
        written.close();
        Keys byQt = ReadByQt(file);
        Keys byScan = ReadByScan(bytes);
        // Qt reads no key "" back.
        byQt.erase("");
        byScan.erase("");
        // The failing text is printed percent-encoded so that NUL, control bytes and bytes that
        // are no UTF-8 stay readable. Space, '=', ';' and the brackets are left as they are to
        // keep the text's layout visible.
        EXPECT_EQ(byScan, byQt) << bytes.toPercentEncoding(" =;[]").toStdString();
    }
}

// The lines a setting takes, as an editor numbers them.
TEST(SettingsScan, NumbersTheLinesAsAnEditorDoes)
{
    const SettingsText text =
        ScanSettingsText("[General] ; note\r\n\r\na=1 ; x\rb=x\\\r\ny\\\nz\nc=\"q\n\nq\"\n");
    ASSERT_EQ(text.general.size(), 3u);
    EXPECT_EQ(text.general[0].firstLine, 3);
    EXPECT_EQ(text.general[0].lastLine, 3);
    EXPECT_EQ(text.general[1].firstLine, 4);
    EXPECT_EQ(text.general[1].lastLine, 6);
    EXPECT_EQ(text.general[2].firstLine, 7);
    EXPECT_EQ(text.general[2].lastLine, 9);
    EXPECT_EQ(text.general[2].quoteOpenAtLine, 7);
    // quoteOpenAtLine stays 0 for a value with no quote that runs past its line, as for a.
    EXPECT_EQ(text.general[0].quoteOpenAtLine, 0);
    // "\r\n" is expected even though plain LF breaks outnumber CR LF five to three in this text.
    EXPECT_EQ(text.LineBreak(), "\r\n");
}

// Each thing Qt does not read as its author meant is named with the file and the line.
TEST(SettingsScan, NamesWhatQtDoesNotReadAsMeant)
{
    travok::testing::TemporaryFolder folder("settings-scan");
    const QString path = QString::fromStdString(folder.File("Travok_Helper.conf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        "\xEF\xBB\xBF"
        "DebugLogging=2\n[General]\nAllowedOrigins=https://one.test\n"
        "AllowedOrigins https://two.test\nAllowedOrigins=\"https://three.test\n"
        "AllowAnyOrigin=false\n\"\nDebugLogging=1\n[Other]\nno setting\n");
    file.close();
    // The expected messages with a line come in the order 1, 4, 5. The note on the repeated key,
    // which names two lines, comes after them.
    EXPECT_EQ(
        UnreadSettings(ReadSettingsFile(path)),
        QStringList({path
                         + ", line 1: Qt reads the byte order mark at the start as part of the key "
                           "\"DebugLogging\", which is so no setting of the programs; put a [General] "
                           "line first",
                     path
                         + ", line 4: \"AllowedOrigins https://two.test\" is no setting (key=value) and "
                           "is not read",
                     path
                         + ", line 5: a quote in the value of \"AllowedOrigins\" does not close on its "
                           "line, so Qt reads lines 5 to 7 as that value; close it, writing a quote in "
                           "the value as \\\"",
                     path + ": \"AllowedOrigins\" is set on lines 3 and 5, and Qt reads line 5 only"}));
}

// A quote that never closes takes the rest of the file, which is said so.
TEST(SettingsScan, NamesAQuoteThatRunsToTheEndOfTheFile)
{
    travok::testing::TemporaryFolder folder("settings-scan");
    const QString path = QString::fromStdString(folder.File("Travok_Helper.conf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[General]\nDebugLogging=1\nAllowedOrigins=\"https://a.test\n");
    file.close();
    EXPECT_EQ(
        UnreadSettings(ReadSettingsFile(path)),
        QStringList(path
                    + ", line 3: a quote in the value of \"AllowedOrigins\" never closes, so Qt reads the "
                      "rest of the file as that value; close it, writing a quote in the value as \\\""));
}

// A file that is there but cannot be read is named; an absent one is no problem.
TEST(SettingsScan, NamesAFileThatCannotBeRead)
{
    travok::testing::TemporaryFolder folder("settings-scan");
    const QString absent = QString::fromStdString(folder.File("absent.conf"));
    // unreadable holds the reason a file could not be read. It is empty for a file that does not
    // exist.
    EXPECT_EQ(ReadSettingsFile(absent).unreadable, "");
    EXPECT_TRUE(UnreadSettings(ReadSettingsFile(absent)).isEmpty());
    // A folder in the file's place cannot be read by anyone, root included.
    const QString folderInPlace = QString::fromStdString(folder.File("folder.conf"));
    // ASSERT, because if the folder cannot be made, the checks that follow would be testing a
    // missing file instead.
    ASSERT_EQ(::mkdir(folderInPlace.toUtf8().constData(), 0755), 0);
    const SettingsFile unreadable = ReadSettingsFile(folderInPlace);
    // The test only requires that some reason is given. The message then includes that reason
    // verbatim in parentheses.
    EXPECT_NE(unreadable.unreadable, "");
    EXPECT_EQ(UnreadSettings(unreadable),
              QStringList(folderInPlace + " cannot be read (" + unreadable.unreadable
                          + "): none of its settings are used"));
}

}  // namespace
