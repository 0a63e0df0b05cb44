// The heading names the crashed program as given on the command line: whatever the name holds, it
// is shown as plain text in one line that fits the window. The dump link keeps the dump's name in
// one line as well.
#include "crashreporter/CrashReporter.h"

#include "crashreporter/CrashReporterResources.h"
#include "testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QUrl>

#include <ostream>

namespace {

struct HeadingCase {
    const char* name;
    QString applicationName;
    QString shownName;  // empty: elided, checked by width
};

void PrintTo(const HeadingCase& c, std::ostream* out)
{
    *out << c.name;
}

// The label's text laid out in the label's font and width, as the label lays it out: its lines.
QStringList LaidOutLines(const QLabel& label)
{
    QTextDocument document;
    document.setDefaultFont(label.font());
    document.setDocumentMargin(0);
    const bool rich = label.textFormat() == Qt::RichText
                      || (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text()));
    if (rich)
        document.setHtml(label.text());
    else
        document.setPlainText(label.text());
    document.setTextWidth(label.contentsRect().width());
    document.size();  // lays the text out
    QStringList lines;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (int i = 0; i < block.layout()->lineCount(); ++i)
            lines << block.text().mid(block.layout()->lineAt(i).textStart(),
                                      block.layout()->lineAt(i).textLength());
    return lines;
}

// What a label shows of a text that must not be broken: the joiners that keep it in one line aside.
QString WithoutJoiners(QString text)
{
    return text.remove(QChar(0x2060)).replace(QChar::Nbsp, QLatin1Char(' '));
}

// Whether one of the lines holds all of text.
bool OnOneLine(const QStringList& lines, const QString& text)
{
    for (const QString& line : lines)
        if (WithoutJoiners(line).contains(WithoutJoiners(text)))
            return true;
    return false;
}

const QString kSentence =
    QStringLiteral("The application %1 has quit unexpectedly. We are sorry for the inconvenience.");

class CrashReporterHeadingTest : public ::testing::TestWithParam<HeadingCase> {
protected:
    // The style sheet the program applies: the heading's font is measured in it.
    void SetUp() override { ApplyCrashReporterStyleSheet(*qApp); }
    void TearDown() override { qApp->setStyleSheet(QString()); }

    travok::testing::TemporaryFolder mFolder{"crash-reporter-heading"};
};

TEST_P(CrashReporterHeadingTest, ShowsTheNameAsPlainTextInOneLine)
{
    const HeadingCase& c = GetParam();
    CrashReporter window(c.applicationName, QString::fromStdString(mFolder.File("4f1c.dmp")), "1502809", "04",
                         "Ask user");
    window.show();
    QApplication::processEvents();

    auto* heading = window.findChild<QLabel*>("theCrashAppName");
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->textFormat(), Qt::PlainText);
    const QString prefix = QStringLiteral("The application ");
    const QString suffix = QStringLiteral(" has quit unexpectedly. We are sorry for the inconvenience.");
    const QString text = heading->text();
    ASSERT_TRUE(text.startsWith(prefix) && text.endsWith(suffix)) << text.toStdString();
    const QString shown = text.mid(prefix.size(), text.size() - prefix.size() - suffix.size());
    if (!c.shownName.isEmpty()) {
        EXPECT_EQ(shown, c.shownName);
    } else {
        EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
        EXPECT_TRUE(c.applicationName.startsWith(shown.left(shown.indexOf(QChar(0x2026)))));
    }
    EXPECT_LE(QFontMetrics(heading->font()).horizontalAdvance(shown), heading->width());
    EXPECT_TRUE(OnOneLine(LaidOutLines(*heading), shown)) << LaidOutLines(*heading).join('|').toStdString();

    // The layout holds: the window keeps its size and the text column its width.
    EXPECT_EQ(window.size(), QSize(683, 427));
    EXPECT_EQ(window.findChild<QTextEdit*>("theCommentsEditor")->width(), 499);
    EXPECT_LE(heading->minimumSizeHint().width(), heading->width());
}

INSTANTIATE_TEST_SUITE_P(
    Names, CrashReporterHeadingTest,
    ::testing::Values(
        HeadingCase{"Plain", "Travok_Helper", "Travok_Helper"},
        HeadingCase{"Html", "<b>Bold</b>&amp;<i>", "<b>Bold</b>&amp;<i>"},
        HeadingCase{"LineBreaks", "Travok\nHelper\r\n\tTwo", "Travok Helper Two"},
        HeadingCase{"VeryLong", QString(400, QLatin1Char('W')), QString()},
        HeadingCase{"LongWithSpaces",
                    "Travok Helper with a really quite long program name that goes on and on beyond the line",
                    QString()},
        HeadingCase{"VeryLongHtml", QStringLiteral("<h1>") + QString(300, QLatin1Char('x')) + "</h1>",
                    QString()}),
    [](const ::testing::TestParamInfo<HeadingCase>& info) { return info.param.name; });

struct DumpNameCase {
    const char* name;
    QString fileName;
    bool elided;
};

void PrintTo(const DumpNameCase& c, std::ostream* out)
{
    *out << c.name;
}

class CrashReporterDumpLinkTest : public ::testing::TestWithParam<DumpNameCase> {
protected:
    void SetUp() override { ApplyCrashReporterStyleSheet(*qApp); }
    void TearDown() override { qApp->setStyleSheet(QString()); }

    travok::testing::TemporaryFolder mFolder{"crash-reporter-link"};
};

// The link names the dump in one line, after the sentence or below it, never broken inside the name.
TEST_P(CrashReporterDumpLinkTest, KeepsTheDumpsNameInOneLine)
{
    const DumpNameCase& c = GetParam();
    CrashReporter window("Travok_Helper", QString::fromStdString(mFolder.File(c.fileName.toStdString())),
                         "1502809", "04", "Ask user");
    window.show();
    QApplication::processEvents();

    auto* link = window.findChild<QLabel*>("theCrashDumpPath");
    ASSERT_NE(link, nullptr);
    const QString prefix = QStringLiteral("A crash report has been generated: <a href=%1> ")
                               .arg(QUrl::fromLocalFile(QString::fromStdString(mFolder.Path())).toString());
    const QString text = link->text();
    ASSERT_TRUE(text.startsWith(prefix) && text.endsWith("</a>")) << text.toStdString();
    const QString shownHtml = text.mid(prefix.size(), text.size() - prefix.size() - 4);
    QTextDocument html;
    html.setHtml(shownHtml);
    const QString shown = html.toPlainText();
    if (c.elided) {
        EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
        EXPECT_TRUE(c.fileName.endsWith(WithoutJoiners(shown).section(QChar(0x2026), 1)));
    } else {
        EXPECT_EQ(WithoutJoiners(shown), c.fileName);
    }
    const QStringList lines = LaidOutLines(*link);
    EXPECT_TRUE(OnOneLine(lines, shown)) << lines.join('|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Names, CrashReporterDumpLinkTest,
    ::testing::Values(DumpNameCase{"Uuid", "4f1c2d9e-ab7b-4c55-ad11-eb8e7f3a6c01.dmp", false},
                      DumpNameCase{"Spaces", "the crash of a long afternoon with words.dmp", false},
                      DumpNameCase{"LongerThanALine",
                                   QString(150, QLatin1Char('x')) + "-" + QString(50, 'y') + ".dmp", true}),
    [](const ::testing::TestParamInfo<DumpNameCase>& info) { return info.param.name; });

}  // namespace
