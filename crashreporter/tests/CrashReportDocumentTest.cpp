/*
 * Tests the crash report writer. SampleValues feeds BuildCrashReport for a byte-exact match, for
 * empty fields, for values that look like placeholders or markup, and for a round trip through
 * QDomDocument. A parameterized suite checks EscapeXml case by case. A fixture with a temporary
 * folder checks WriteNewPrivateFile: a new owner-only file, no replacing, no following a link, and
 * failure in a missing folder.
 */
#include "crashreporter/CrashReportDocument.h"

#include "testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QDomDocument>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

#include <ostream>

namespace {

CrashReportValues SampleValues()
{
    CrashReportValues values;
    values.crashTime = "2024-05-06T07:08:09Z";
    values.os = "Linux";
    values.osVersion = "Linux 6.1 (Debian GNU/Linux 12 (bookworm))";
    values.comments = "It crashed while saving.\nTwice.";
    values.email = "user@example.org";
    values.appName = "Travok_Helper";
    values.appVersion = "04 update 6 Build 1502809";
    values.buildNumber = "1502809";
    return values;
}

TEST(CrashReportTemplateTest, IsTenLinesOf321Characters)
{
    const QString text = QString::fromLatin1(kCrashReportTemplate);
    // 321 characters on ten lines means nine line breaks, with none after the last line.
    EXPECT_EQ(text.size(), 321);
    EXPECT_EQ(text.count('\n'), 9);
    EXPECT_FALSE(text.endsWith('\n'));
}

TEST(BuildCrashReportTest, FillsTheTemplateByteForByte)
{
    const QByteArray expected =
        "<AdditionalInfo crashTime=\"2024-05-06T07:08:09Z\" OS=\"Linux\">\n"
        "   <OSVersion>Linux 6.1 (Debian GNU/Linux 12 (bookworm))</OSVersion>\n"
        "   <Comments>It crashed while saving.\nTwice.</Comments>\n"
        "   <Email>user@example.org</Email>\n"
        "   <AppInfo>\n"
        "       <AppName>Travok_Helper</AppName>\n"
        "       <AppVersion>04 update 6 Build 1502809</AppVersion>\n"
        "       <BuildNumber>1502809</BuildNumber>\n"
        "   </AppInfo>\n"
        "</AdditionalInfo>";
    // The comments' line break comes out as written, inside the element.
    EXPECT_EQ(BuildCrashReport(SampleValues()).toUtf8(), expected);
}

TEST(BuildCrashReportTest, EmptyCommentsAndEmailGiveEmptyElements)
{
    CrashReportValues values = SampleValues();
    values.comments.clear();
    values.email.clear();
    const QString report = BuildCrashReport(values);
    // Empty values still yield their element pairs, each on its own line in the template's indent.
    EXPECT_TRUE(report.contains("   <Comments></Comments>\n   <Email></Email>\n")) << report.toStdString();
}

// User text is never taken for a placeholder, and every value is escaped, the build text too.
TEST(BuildCrashReportTest, PlaceholdersAndMarkupInValuesStayAsWritten)
{
    CrashReportValues values = SampleValues();
    // Each value names a placeholder of another field; the report must show them as typed, not
    // replaced.
    values.comments = "Seen on #OS with #_OS_VERSION at #CRASH_TIME <b>&</b>";
    values.email = "#EMAIL\"'";
    values.appName = "#APP_VERSION";
    values.buildNumber = "<1502809>";
    const QByteArray report = BuildCrashReport(values).toUtf8();
    EXPECT_TRUE(report.contains(
        "<Comments>Seen on #OS with #_OS_VERSION at #CRASH_TIME &lt;b&gt;&amp;&lt;/b&gt;</Comments>"))
        << report.toStdString();
    EXPECT_TRUE(report.contains("<Email>#EMAIL&quot;&apos;</Email>"));
    EXPECT_TRUE(report.contains("<AppName>#APP_VERSION</AppName>"));
    EXPECT_TRUE(report.contains("<BuildNumber>&lt;1502809&gt;</BuildNumber>"));
    EXPECT_TRUE(report.startsWith("<AdditionalInfo crashTime=\"2024-05-06T07:08:09Z\" OS=\"Linux\">"));
}

struct EscapeCase {
    const char* name;
    QString text;
    QString expected;
};

// gtest prints a parameter with PrintTo; the case name keeps failure messages short.
void PrintTo(const EscapeCase& c, std::ostream* out)
{
    *out << c.name;
}

class EscapeXmlTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeXmlTest, Escapes)
{
    EXPECT_EQ(EscapeXml(GetParam().text), GetParam().expected);
}

const QString kGrinningFace = QString::fromUcs4(U"\U0001F600");

// Control characters other than tab, line feed and carriage return are dropped, along with U+FFFE,
// U+FFFF and unpaired surrogates. A surrogate pair and other non-ASCII text pass unchanged. An
// existing entity's & is escaped like any other. Each instance is named by its case name.
INSTANTIATE_TEST_SUITE_P(
    Texts, EscapeXmlTest,
    ::testing::Values(
        EscapeCase{"Plain", "Hello, world", "Hello, world"}, EscapeCase{"Empty", "", ""},
        EscapeCase{"Markup", "<a href=\"x\">'&'</a>",
                   "&lt;a href=&quot;x&quot;&gt;&apos;&amp;&apos;&lt;/a&gt;"},
        EscapeCase{"EntityNotEscapedTwice", "&lt;", "&amp;lt;"},
        EscapeCase{"LineBreaksAndTabKept", "a\r\nb\tc", "a\r\nb\tc"},
        EscapeCase{"ControlsDropped", QString("a") + QChar(0x01) + "b" + QChar(0x1F) + "c" + QChar(0x0B),
                   "abc"},
        EscapeCase{"NonCharactersDropped", QString("a") + QChar(0xFFFE) + QChar(0xFFFF) + "b", "ab"},
        EscapeCase{"LoneSurrogatesDropped", QString("a") + QChar(0xD800) + "b" + QChar(0xDC00), "ab"},
        EscapeCase{"SurrogatePairKept", "x" + kGrinningFace, "x" + kGrinningFace},
        EscapeCase{"NonAsciiKept", QString::fromUtf8("Grüße, ✓"), QString::fromUtf8("Grüße, ✓")}),
    [](const ::testing::TestParamInfo<EscapeCase>& info) { return info.param.name; });

// Whatever the user typed, the report parses and gives the text back (less what XML cannot hold).
TEST(BuildCrashReportTest, HostileTextsRoundTripThroughAnXmlParser)
{
    CrashReportValues values = SampleValues();
    values.comments =
        QString("]]><!-- \"quoted\" & 'single' <tag attr=\"1\"/> ") + QChar(0x07) + kGrinningFace;
    values.email = "<script>alert('x')</script>@example.org";
    values.buildNumber = "1&2";
    QDomDocument document;
    QString error;
    ASSERT_TRUE(document.setContent(BuildCrashReport(values), &error)) << error.toStdString();
    const QDomElement root = document.documentElement();
    EXPECT_EQ(root.tagName(), "AdditionalInfo");
    EXPECT_EQ(root.attribute("OS"), "Linux");
    // The BEL character 0x07 cannot be held by XML, so the expected comments lack it. The rest,
    // "]]>" and the comment opener included, comes back as typed.
    EXPECT_EQ(root.firstChildElement("Comments").text(),
              QString("]]><!-- \"quoted\" & 'single' <tag attr=\"1\"/> ") + kGrinningFace);
    EXPECT_EQ(root.firstChildElement("Email").text(), values.email);
    // The parser turns the escaped & back, so the build number reads back whole.
    EXPECT_EQ(root.firstChildElement("AppInfo").firstChildElement("BuildNumber").text(), "1&2");
}

class WriteNewPrivateFileTest : public ::testing::Test {
protected:
    travok::testing::TemporaryFolder mFolder{"crash-report"};
    QString Path(const char* name) const { return QString::fromStdString(mFolder.File(name)); }

    static QByteArray Read(const QString& path)
    {
        QFile file(path);
        // A failed open yields a marker that no expected content equals, instead of an empty
        // array.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }
};

TEST_F(WriteNewPrivateFileTest, CreatesTheFileForTheUserAlone)
{
    // Under umask 022 a plain create would give 0644, so 0600 shows the function sets the mode
    // itself.
    const mode_t previous = ::umask(022);
    const QString path = Path("1234.dmp.xml");
    const bool written = WriteNewPrivateFile(path, "<report/>");
    ::umask(previous);
    ASSERT_TRUE(written);
    EXPECT_EQ(Read(path), "<report/>");
    struct stat status = {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
}

TEST_F(WriteNewPrivateFileTest, LeavesAnExistingFileAlone)
{
    const QString path = Path("existing.xml");
    ASSERT_TRUE(WriteNewPrivateFile(path, "first"));
    EXPECT_FALSE(WriteNewPrivateFile(path, "second"));
    EXPECT_EQ(Read(path), "first");
}

TEST_F(WriteNewPrivateFileTest, NeverWritesThroughALink)
{
    const QString target = Path("elsewhere");
    const QString link = Path("link.xml");
    // The link first points at nothing: writing through it must not create the target.
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_FALSE(WriteNewPrivateFile(link, "report"));
    EXPECT_FALSE(QFile::exists(target));

    // Now the target exists: writing through the link must still fail and leave the target's text
    // unchanged.
    ASSERT_TRUE(WriteNewPrivateFile(target, "kept"));
    EXPECT_FALSE(WriteNewPrivateFile(link, "report"));
    EXPECT_EQ(Read(target), "kept");
}

TEST_F(WriteNewPrivateFileTest, FailsInAMissingFolder)
{
    // The parent folder is not created on demand.
    EXPECT_FALSE(WriteNewPrivateFile(Path("missing/report.xml"), "report"));
}

}  // namespace
