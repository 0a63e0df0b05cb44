// The heading names the crashed program as given on the command line: whatever the name holds, it
// is shown as plain text in one line that fits the window.
#include "crashreporter/CrashReporter.h"

#include "crashreporter/CrashReporterResources.h"
#include "testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QTextEdit>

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

    // The layout holds: the window keeps its size and the text column its width.
    EXPECT_EQ(window.size(), QSize(683, 427));
    EXPECT_EQ(window.findChild<QTextEdit*>("theCommentsEditor")->width(), 499);
    EXPECT_LE(heading->minimumSizeHint().width(), heading->width());
}

INSTANTIATE_TEST_SUITE_P(
    Names, CrashReporterHeadingTest,
    ::testing::Values(
        HeadingCase{"Plain", "Travok_Helper", "Travok_Helper"},
        HeadingCase{"Html", "<b>Bold</b><img src=\"x.png\">&amp;", "<b>Bold</b><img src=\"x.png\">&amp;"},
        HeadingCase{"LineBreaks", "Travok\nHelper\r\n\tTwo", "Travok Helper Two"},
        HeadingCase{"VeryLong", QString(400, QLatin1Char('W')), QString()},
        HeadingCase{"VeryLongHtml", QStringLiteral("<h1>") + QString(300, QLatin1Char('x')) + "</h1>",
                    QString()}),
    [](const ::testing::TestParamInfo<HeadingCase>& info) { return info.param.name; });

}  // namespace
