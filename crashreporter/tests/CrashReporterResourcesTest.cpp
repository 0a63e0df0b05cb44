/*
 * Checks that the crash reporter's built-in resources hold the expected style sheets and logo, and
 * that applying the style sheet to the running QApplication gives the window's labels and check
 * box those fonts. ReadResource loads the resources before every read, so neither test depends on
 * the other having run first. The font test builds a real CrashReporter over an UploadThreadStub
 * and polishes it and its children so the style rules take effect. It then clears the
 * application's style sheet so later tests see default fonts.
 */
#include "crashreporter/CrashReporterResources.h"

#include "UploadThreadStub.h"
#include "crashreporter/CrashReporter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QLabel>

namespace {

// Returns an empty array when the path cannot be opened, so a missing resource shows up as failed
// contains checks and not as an exception.
QByteArray ReadResource(const char* name)
{
    LoadCrashReporterResources();
    QFile file(QString::fromLatin1(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(CrashReporterResourcesTest, HoldTheStyleSheetsAndTheLogo)
{
    const QByteArray mac = ReadResource(":/MacOSX/style_mac.css");
    // On failure the whole sheet is printed, so a difference in whitespace or line breaks can be
    // seen.
    EXPECT_TRUE(mac.contains("QLabel, QCheckBox {\n    font-size: 11pt;")) << mac.toStdString();
    EXPECT_TRUE(mac.contains("QLabel#theCrashAppName {\n    font-size: 13pt;\n    font-weight: bold;"));
    const QByteArray windows = ReadResource(":/Win/style_win.css");
    EXPECT_TRUE(windows.contains("QLabel#theCrashAppName {\n    font-size: 10pt;\n    font-weight: bold;"));
    // A null image means the logo resource is missing or could not be decoded.
    EXPECT_FALSE(QImage(":/Velmora.png").isNull());
}

// The style sheet the program applies sets the fonts of the window's labels and check box.
TEST(CrashReporterResourcesTest, TheStyleSheetSetsTheLabelFonts)
{
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    // A plain QCoreApplication makes qobject_cast return null, and style sheets need a
    // QApplication.
    ASSERT_NE(application, nullptr);
    ApplyCrashReporterStyleSheet(*application);
    {
        auto record = std::make_shared<UploadThreadStub::Record>();
        CrashReporter window("Travok_Helper", "/tmp/4f1c.dmp", "1", "v", "Ask user", false, nullptr,
                             new UploadThreadStub(record));
        // Style rules reach a widget when it is polished, which normally happens on show; the
        // window is never shown, so it and each child are polished here.
        window.ensurePolished();
        for (QWidget* widget : window.findChildren<QWidget*>())
            widget->ensurePolished();
        const QFont name = window.findChild<QLabel*>("theCrashAppName")->font();
        // 13pt bold is what the macOS sheet above declares for this label, not the Windows one.
        EXPECT_EQ(name.pointSize(), 13);
        EXPECT_TRUE(name.bold());
        const QFont support = window.findChild<QLabel*>("theSupport")->font();
        EXPECT_EQ(support.pointSize(), 11);
        EXPECT_FALSE(support.bold());
        EXPECT_EQ(window.findChild<QCheckBox*>("theDoNotAskAgain")->font().pointSize(), 11);
    }
    // Cleared after the window's scope so the style does not leak into other tests in the same
    // process.
    application->setStyleSheet(QString());
}

}  // namespace
