// The window as a real X server draws it: a program shows it under Xvfb and saves a screenshot.
#include "WindowTexts.h"
#include "testing/TemporaryFolder.h"
#include "testing/XvfbServer.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QSet>
#include <QStringList>

namespace {

struct ShownWidget {
    QRect area;
    QString text;
};

// Object name -> where it lies in the window and what it says.
QMap<QString, ShownWidget> ParseTree(const QString& output)
{
    QMap<QString, ShownWidget> tree;
    for (const QString& line : output.split('\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split('\t');
        if (fields.size() == 7 && !fields[0].isEmpty())
            tree[fields[0]] = {
                QRect(fields[2].toInt(), fields[3].toInt(), fields[4].toInt(), fields[5].toInt()), fields[6]};
    }
    return tree;
}

int CountColours(const QImage& image, const QRect& area)
{
    QSet<QRgb> colours;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            colours.insert(image.pixel(x, y));
    return colours.size();
}

// Text is drawn dark on the light window.
bool HasDarkPixels(const QImage& image, const QRect& area)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) < 100)
                return true;
    return false;
}

// The logo is a blue tile.
bool HasLogoBlue(const QImage& image, const QRect& area)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c(image.pixel(x, y));
            if (c.blue() > 180 && c.blue() > c.red() + 80)
                return true;
        }
    return false;
}

// What the screenshot program saw of the window under Xvfb.
struct Screenshot {
    QMap<QString, ShownWidget> tree;
    QImage image;
};

// Shows the window for a dump under Xvfb, with the program's extra arguments; fails the test when it
// cannot.
Screenshot TakeScreenshot(const QStringList& inExtra)
{
    travok::testing::TemporaryFolder folder("reporter-screenshot");
    const QString png = QString::fromStdString(folder.File("window.png"));
    const QString dump = QString::fromStdString(folder.File("4f1c2d9e.dmp"));
    // An X server of the test's own, which it waits for when it ends (xvfb-run leaves its server to
    // whoever adopts it).
    const travok::testing::XvfbServer server({"-screen", "0", "1024x768x24"});
    Screenshot shot;
    EXPECT_FALSE(server.Display().empty()) << "Xvfb did not start";
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("DISPLAY", QString::fromStdString(server.Display()));
    environment.remove("WAYLAND_DISPLAY");
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::SeparateChannels);
    program.start(TRAVOK_BINARY_DIR "/bin/crashreporter_tests_WindowScreenshot",
                  QStringList{png, dump} + inExtra);
    EXPECT_TRUE(program.waitForFinished(60000)) << "the screenshot program did not end";
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    shot.tree = ParseTree(QString::fromUtf8(program.readAllStandardOutput()));
    EXPECT_TRUE(shot.image.load(png));
    return shot;
}

bool SkipsTheScreenshot()
{
#if defined(__SANITIZE_THREAD__)
    // The X, GLib and Mesa libraries under the window are not built with the thread sanitizer, which
    // then reports their own locking.
    return true;
#else
    return !QFile::exists("/usr/bin/Xvfb");
#endif
}

TEST(WindowScreenshotTest, TheWindowShowsItsTextsAndLogoUnderAnXServer)
{
    if (SkipsTheScreenshot())
        GTEST_SKIP() << "needs Xvfb (scripts/setup.sh installs it), and no thread sanitizer";
    const Screenshot shot = TakeScreenshot({});
    const QMap<QString, ShownWidget>& tree = shot.tree;
    const QImage& image = shot.image;

    const QMap<QString, QString> kTexts = ExpectedWindowTexts();
    for (auto it = kTexts.begin(); it != kTexts.end(); ++it) {
        ASSERT_TRUE(tree.contains(it.key())) << it.key().toStdString();
        EXPECT_EQ(tree[it.key()].text, it.value()) << it.key().toStdString();
    }
    ASSERT_TRUE(tree.contains("theCrashDumpPath"));
    EXPECT_TRUE(
        tree["theCrashDumpPath"].text.startsWith("A crash report has been generated: <a href=file://"));

    ASSERT_EQ(image.size(), QSize(683, 427));
    EXPECT_GT(CountColours(image, image.rect()), 16);
    ASSERT_TRUE(tree.contains("label"));
    EXPECT_TRUE(HasLogoBlue(image, tree["label"].area)) << "no logo at the logo's place";
    for (const char* name : {"theCrashAppName", "theCrashDumpPath", "theSupport", "theComments", "theEmail",
                             "theDoNotAskAgain", "theSendTo", "theCancel"}) {
        const QRect area = tree[name].area.intersected(image.rect());
        ASSERT_FALSE(area.isEmpty()) << name;
        EXPECT_TRUE(HasDarkPixels(image, area)) << "nothing drawn for " << name;
    }
    // The editors are drawn too, empty but framed.
    for (const char* name : {"theCommentsEditor", "theEmailEditor"})
        EXPECT_GT(CountColours(image, tree[name].area.intersected(image.rect())), 1) << name;
}

// The line on the crashes that wait takes room of its own below the link: the texts below it move
// down and stay whole in the window.
TEST(WindowScreenshotTest, TheCrashesThatWaitAreToldBelowTheLink)
{
    if (SkipsTheScreenshot())
        GTEST_SKIP() << "needs Xvfb (scripts/setup.sh installs it), and no thread sanitizer";
    const Screenshot shot = TakeScreenshot({"2"});
    ASSERT_EQ(shot.image.size(), QSize(683, 427));
    const QMap<QString, ShownWidget>& tree = shot.tree;
    ASSERT_TRUE(tree.contains("theCrashDumpPath") && tree.contains("theSupport")
                && tree.contains("theCancel"));
    EXPECT_TRUE(tree["theCrashDumpPath"].text.endsWith(
        "<br>2 more crash reports wait for their turn after this one."))
        << tree["theCrashDumpPath"].text.toStdString();
    const QRect link = tree["theCrashDumpPath"].area;
    EXPECT_LE(link.bottom(), tree["theSupport"].area.top());
    EXPECT_TRUE(HasDarkPixels(shot.image, QRect(link.left(), link.bottom() - 16, link.width(), 16)))
        << "nothing drawn on the label's last line";
    EXPECT_LE(tree["theCancel"].area.bottom(), 426);
}

}  // namespace
