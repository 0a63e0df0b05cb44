/*
 * Tests the crash reporter window end to end: its fixed texts, size, layout and slots; how Send,
 * Cancel, keys and the don't-ask-again box decide what is stored and whether the dump stays; how
 * the XML report beside the dump is written; and how upload failures are shown. Most tests build
 * the window over an UploadThreadStub that records each run in a shared Record. They then drive
 * the window through RunEventLoop, which clicks OK on any modal message box, records what the box
 * showed and ends on a guard timeout. Settings are cleared before and after each test, and a fresh
 * dump is written into a temporary folder. The FTP fixture builds windows without a stub, against
 * a local FTP server or a scripted peer.
 */
#include "crashreporter/CrashReporter.h"

#include "DumpBytes.h"
#include "UploadAccount.h"
#include "UploadThreadStub.h"
#include "WindowTexts.h"
#include "crashreporter/CrashReportDocument.h"
#include "crashreporter/SystemDescription.h"
#include "crashreporter/ftp/GNFtpLibrary.h"
#include "ftp/FtpKitFiles.h"
#include "helper/crashsettings/CrashReporterSettings.h"
#include "testing/FtpScriptPeer.h"
#include "testing/FtpTestServer.h"
#include "testing/TemporaryFolder.h"
#include "testing/TypedReporterSettings.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaMethod>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <ostream>

// Receives the URLs the window asks the desktop to open.
class UrlRecorder : public QObject {
    Q_OBJECT

public:
    // URLs in the order Open received them.
    QList<QUrl> mOpened;

public slots:
    // QDesktopServices calls the handler by its slot name, so this must stay a slot named Open.
    void Open(const QUrl& url) { mOpened.append(url); }
};

namespace {

using namespace CrashReporterSettings;

// The name, build and version every window gets; the report test expects them back in the XML.
const char kAppName[] = "Travok_Helper";
const char kBuild[] = "1502809";
const char kVersion[] = "04 update 6 Build 1502809";
// What a modal message box showed before the test pressed its OK button.
struct ShownBox {
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
    // Checked so that outside text in a warning is never rendered as rich text.
    Qt::TextFormat format;
};

// Owns the temporary folder, the dump path and the Record shared with the stubs. mStub points at
// the stub of the latest window and is kept only to script that stub's outcome.
class CrashReporterWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Cleared on entry as well as exit, so values left by an earlier process cannot prefill
        // the window, for example the e-mail field.
        ClearSettings();
        mDumpPath = Path("4f1c2d9e-0a7b-4c55-9d11-2b8e7f3a6c01.dmp");
        QFile dump(mDumpPath);
        ASSERT_TRUE(dump.open(QIODevice::WriteOnly));
        // The dump must exist for the link text, for the checks of whether sending removed it and
        // for the byte comparison after an FTP upload.
        dump.write(DumpBytes());
    }

    void TearDown() override { ClearSettings(); }

    static void ClearSettings()
    {
        QSettings settings(kOrganization, kApplication);
        settings.clear();
        // sync writes the emptied store out before the window reads its settings.
        settings.sync();
    }

    // Every path lies inside mFolder, so nothing outlives the fixture's folder.
    QString Path(const char* name) const { return QString::fromStdString(mFolder.File(name)); }

    // A window over a stub upload whose runs land in mRecord.
    std::unique_ptr<CrashReporter> MakeWindow(const QString& behavior, bool fullDump = false)
    {
        // Each window gets a new stub, but all stubs share mRecord, so runs from successive
        // windows in one test add up in one list; the sending-without-asking test counts two this
        // way.
        mStub = new UploadThreadStub(mRecord);
        return std::make_unique<CrashReporter>(kAppName, mDumpPath, kBuild, kVersion, behavior, fullDump,
                                               nullptr, mStub);
    }

    // Uses EXPECT rather than ASSERT so it can be called inside expressions; a missing widget is
    // reported by its name and yields null.
    template <class Widget>
    static Widget* Find(const CrashReporter& window, const char* name)
    {
        auto* widget = window.findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // Runs the application's event loop until the window ends it; -99 when nothing does.
    int RunEventLoop()
    {
        // Ends the loop with -99 after 10 seconds, so a window that never quits fails the test
        // instead of hanging it.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(-99); });
        guard.start(10000);
        // Polls every 5 ms. Timers also fire inside a message box's own modal loop, which is how
        // the box is seen and closed while the window waits on it.
        QTimer boxWatcher;
        QObject::connect(&boxWatcher, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            mBoxes.push_back({box->windowTitle(), box->text(), box->standardButtons(), box->textFormat()});
            // Pressing OK returns from the window's modal call, and the window then carries on
            // with its own handling.
            box->button(QMessageBox::Ok)->click();
            if (mEndAfterBox)
                QTimer::singleShot(0, [] { QCoreApplication::exit(kBoxHandled); });
        });
        boxWatcher.start(5);
        // Returns the code passed to exit by the window, the box watcher or the guard; both timers
        // are local and stop once this returns.
        return QApplication::exec();
    }

    // Sends and runs until the warning box, which the test closes; the window offers Send again.
    void SendAndExpectOneWarning(const CrashReporter& window, const QString& text)
    {
        Find<QPushButton>(window, "theSendTo")->click();
        // Set before the loop so that it ends right after the warning, not at the guard's timeout.
        mEndAfterBox = true;
        EXPECT_EQ(RunEventLoop(), kBoxHandled);
        mEndAfterBox = false;
        // mBoxes is never cleared, so this holds only for the first warning in a test; a later box
        // would make the size 2.
        ASSERT_EQ(mBoxes.size(), 1u);
        EXPECT_EQ(mBoxes[0].title, "Error");
        EXPECT_EQ(mBoxes[0].text, text);
        EXPECT_EQ(mBoxes[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        // It holds outside texts: never markup, never links.
        EXPECT_EQ(mBoxes[0].format, Qt::PlainText);
        // Send is enabled again, so the user can retry after the warning.
        EXPECT_TRUE(Find<QPushButton>(window, "theSendTo")->isEnabled());
    }

    // "<absent>" as the default tells a missing key apart from a stored empty value.
    static QString Setting(const char* key) { return GetCrashReporterSetting(key, "<absent>").toString(); }

    // Any code distinct from the 0, 1 and -99 the window and the guard return.
    static constexpr int kBoxHandled = 42;
    travok::testing::TemporaryFolder mFolder{"crash-reporter-window"};
    QString mDumpPath;
    // Created by the fixture and shared with every stub, so the recorded runs stay readable after
    // the window and its stub are gone.
    std::shared_ptr<UploadThreadStub::Record> mRecord = std::make_shared<UploadThreadStub::Record>();
    UploadThreadStub* mStub = nullptr;
    std::vector<ShownBox> mBoxes;
    bool mEndAfterBox = false;
};

// In a crash loop the link's label says below the link how many more crashes wait, as the count
// changes; with none, nothing.
TEST_F(CrashReporterWindowTest, SaysHowManyMoreCrashesWait)
{
    auto window = MakeWindow(kAskUser);
    auto* link = Find<QLabel>(*window, "theCrashDumpPath");
    const QString alone = link->text();
    window->ShowOthersWaiting(3);
    // Three takes the plural wording; one, on the next call, takes the singular.
    EXPECT_EQ(link->text(), alone + "<br>3 more crash reports wait for their turn after this one.");
    window->ShowOthersWaiting(1);
    EXPECT_EQ(link->text(), alone + "<br>1 more crash report waits for its turn after this one.");
    // Zero restores the original text exactly, with no trailing line break.
    window->ShowOthersWaiting(0);
    EXPECT_EQ(link->text(), alone);
}

TEST_F(CrashReporterWindowTest, HasItsFixedTextsAndSize)
{
    auto window = MakeWindow(kAskUser);
    window->show();
    // Lets show and layout finish before the sizes are read.
    QApplication::processEvents();

    EXPECT_EQ(window->objectName(), "CrashReporter");
    EXPECT_EQ(window->windowTitle(), "Crash Reporter");
    // Minimum and maximum are equal, so the window cannot be resized.
    EXPECT_EQ(window->minimumSize(), QSize(683, 427));
    EXPECT_EQ(window->maximumSize(), QSize(683, 427));
    EXPECT_EQ(window->size(), QSize(683, 427));
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(window->contextMenuPolicy(), Qt::NoContextMenu);
    EXPECT_FALSE(window->windowIcon().isNull());

    // Maps object names to their texts; a widget that is neither a label nor a button compares as
    // an empty string.
    const QMap<QString, QString> texts = ExpectedWindowTexts();
    for (auto it = texts.begin(); it != texts.end(); ++it) {
        auto* widget = Find<QWidget>(*window, it.key().toLatin1().constData());
        const auto* label = qobject_cast<QLabel*>(widget);
        const auto* button = qobject_cast<QAbstractButton*>(widget);
        EXPECT_EQ(label    ? label->text()
                  : button ? button->text()
                           : QString(),
                  it.value())
            << it.key().toStdString();
    }
    // The href is the dump's folder as a file URL; the visible text is a space followed by the
    // file name.
    EXPECT_EQ(
        Find<QLabel>(*window, "theCrashDumpPath")->text(),
        "A crash report has been generated: <a href=" + QUrl::fromLocalFile(mFolder.Path().c_str()).toString()
            + "> 4f1c2d9e-0a7b-4c55-9d11-2b8e7f3a6c01.dmp</a>");
    EXPECT_FALSE(Find<QCheckBox>(*window, "theDoNotAskAgain")->isChecked());
    auto* send = Find<QPushButton>(*window, "theSendTo");
    auto* cancel = Find<QPushButton>(*window, "theCancel");
    // Cancel is the default button, so Enter with no other focus cancels rather than sends; Send
    // only becomes default while it has focus.
    EXPECT_TRUE(cancel->isDefault());
    EXPECT_FALSE(send->isDefault());
    EXPECT_TRUE(send->autoDefault());

    // The logo is the label whose object name is "label".
    auto* logo = Find<QLabel>(*window, "label");
    EXPECT_EQ(logo->size(), QSize(107, 87));
    EXPECT_FALSE(logo->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_EQ(Find<QTextEdit>(*window, "theCommentsEditor")->width(), 499);
    EXPECT_FALSE(Find<QTextEdit>(*window, "theCommentsEditor")->isReadOnly());
    EXPECT_EQ(Find<QLineEdit>(*window, "theEmailEditor")->text(), "");

    // These loops check only that each widget and layout exists; Find reports any missing name.
    for (const char* name : {"centralWidget", "theCrashAppName", "theCrashDumpPath", "theSupport",
                             "theComments", "theCommentsEditor", "theEmail", "theEmailEditor",
                             "theDoNotAskAgain", "theSendTo", "theCancel", "label"})
        Find<QWidget>(*window, name);
    for (const char* name :
         {"verticalLayout_3", "horizontalLayout_2", "verticalLayout_2", "verticalLayout", "horizontalLayout"})
        Find<QLayout>(*window, name);
}

TEST_F(CrashReporterWindowTest, DeclaresItsSlotsInOrderAndNoSignals)
{
    const QMetaObject& meta = CrashReporter::staticMetaObject;
    QStringList signatures;
    // methodOffset skips the methods inherited from QWidget, so only CrashReporter's own are
    // checked; a signal among them fails the expectation, and the list must match the declaration
    // order.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        EXPECT_EQ(meta.method(i).methodType(), QMetaMethod::Slot) << meta.method(i).methodSignature().data();
        signatures << QString::fromLatin1(meta.method(i).methodSignature());
    }
    EXPECT_EQ(signatures,
              QStringList({"on_theCancel_clicked()", "on_theSendTo_clicked()",
                           "on_theCrashDumpPath_linkActivated(QString)", "FtpDone(bool,QString)"}));
}

// The dump's folder opens from the link, even when its path holds characters that HTML or an
// unquoted attribute would take for their own.
TEST_F(CrashReporterWindowTest, TheDumpLinkOpensTheDumpsFolder)
{
    // The folder name holds a space, an ampersand, quotes and tag-like text.
    const QString folder = Path("with space & \"quote\" <b>");
    ASSERT_TRUE(QDir().mkpath(folder));
    // The file name itself looks like markup and an entity; the link text must show it escaped,
    // with "&amp;" turned into "&amp;amp;".
    mDumpPath = folder + "/<i>odd&amp;.dmp";
    auto window = MakeWindow(kAskUser);
    auto* link = Find<QLabel>(*window, "theCrashDumpPath");
    EXPECT_TRUE(link->text().endsWith("> &lt;i&gt;odd&amp;amp;.dmp</a>")) << link->text().toStdString();
    // This cut works only because the href is percent-encoded: a raw '>' from the folder name
    // would end it early, and a raw space would end an unquoted attribute.
    const QString href = link->text().section("href=", 1).section('>', 0, 0);
    EXPECT_FALSE(href.contains(' ')) << href.toStdString();

    UrlRecorder recorder;
    // Sends file URLs to the recorder instead of a real file manager; it is unset before the
    // asserts, so a failure cannot leave it installed.
    QDesktopServices::setUrlHandler("file", &recorder, "Open");
    // Emitting the signal reaches the window's link slot as a click on the link would.
    emit link->linkActivated(href);
    QDesktopServices::unsetUrlHandler("file");
    ASSERT_EQ(recorder.mOpened.size(), 1);
    // The folder is opened, not the dump file, and its name arrives unchanged.
    EXPECT_EQ(recorder.mOpened.front().toLocalFile().toStdString(), folder.toStdString());
}

TEST_F(CrashReporterWindowTest, QuitEndsTheEventLoopWithZero)
{
    auto window = MakeWindow(kAskUser);
    // Queued so Quit runs inside the loop; it must end with 0, start no upload and keep the dump.
    QTimer::singleShot(0, window.get(), &CrashReporter::Quit);
    EXPECT_EQ(RunEventLoop(), 0);
    EXPECT_TRUE(mRecord->runs.empty());
    EXPECT_TRUE(QFile::exists(mDumpPath));
}

// Events that arrive meanwhile are handled, and the wait ends by itself.
TEST_F(CrashReporterWindowTest, WaitHandlesEventsUntilItsTimeIsUp)
{
    auto window = MakeWindow(kAskUser);
    int handled = 0;
    QTimer::singleShot(0, [&handled] { ++handled; });
    QTimer::singleShot(1, [&handled] { ++handled; });
    // Wait runs events for its duration, so the 0 ms and 1 ms timers both fire before it returns
    // after about 20 ms.
    window->Wait(20);
    EXPECT_EQ(handled, 2);
}

TEST_F(CrashReporterWindowTest, AFullDumpOffersNothingToSend)
{
    // fullDump is true here.
    auto window = MakeWindow(kAskUser, true);
    EXPECT_TRUE(
        Find<QLabel>(*window, "theCrashDumpPath")->text().startsWith("Full crash dump has been generated:"));
    for (const char* name :
         {"theComments", "theCommentsEditor", "theEmail", "theEmailEditor", "theDoNotAskAgain", "theSendTo"})
        EXPECT_FALSE(Find<QWidget>(*window, name)->isEnabled()) << name;
    // Cancel is the only control left enabled, so it is the only way to close the window.
    EXPECT_TRUE(Find<QWidget>(*window, "theCancel")->isEnabled());
}

// name labels the instance and is what PrintTo shows; storedBehavior is "<absent>" where nothing
// may be stored.
struct ChoiceCase {
    const char* name;
    bool send;
    bool doNotAskAgain;
    QString storedBehavior;
};

// Lets gtest print the case name in failure messages instead of the raw bytes of the struct.
void PrintTo(const ChoiceCase& c, std::ostream* out)
{
    *out << c.name;
}

class CrashReporterChoiceTest : public CrashReporterWindowTest,
                                public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(CrashReporterChoiceTest, StoresTheBehaviourOnlyWhenNotToAskAgain)
{
    const ChoiceCase& c = GetParam();
    // What the user typed into the file stays as typed, also what Qt would read otherwise.
    const std::string typed = "; mine\nCrashUploadPassword=sec;ret\n";
    // The returned path is the settings file the window writes to; after the run it must still end
    // with the typed lines byte for byte.
    const std::string file = travok::testing::TypeReporterSettings(typed);
    auto window = MakeWindow(kAskUser);
    Find<QCheckBox>(*window, "theDoNotAskAgain")->setChecked(c.doNotAskAgain);
    // A non-ASCII address checks that the e-mail is stored and read back unchanged.
    Find<QLineEdit>(*window, "theEmailEditor")->setText("j\u00FCrgen@example.org");
    QPushButton* button = Find<QPushButton>(*window, c.send ? "theSendTo" : "theCancel");
    // Queued so the click happens inside the loop; both Send and Cancel end it with 0.
    QTimer::singleShot(0, button, &QPushButton::click);
    EXPECT_EQ(RunEventLoop(), 0);
    EXPECT_EQ(GetCrashReporterText(kReporterBehavior, "<absent>").text, c.storedBehavior);
    // The password keeps its ';' after the window has stored its own keys.
    EXPECT_EQ(GetCrashReporterText(kCrashUploadPassword, "<absent>").text, "sec;ret");
    // The e-mail is stored only when the report is sent.
    EXPECT_EQ(GetCrashReporterText(kEmailForCrashReport, "<absent>").text,
              c.send ? QStringLiteral("j\u00FCrgen@example.org") : QStringLiteral("<absent>"));
    QFile written(QString::fromStdString(file));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().endsWith(QByteArray::fromStdString(typed)));
    EXPECT_EQ(mRecord->runs.size(), c.send ? 1u : 0u);
    // A dump that was sent goes; one that was not stays.
    EXPECT_EQ(QFile::exists(mDumpPath), !c.send);
}

// Send or Cancel crossed with the check box: "Always" or "Never" is stored only when the box is
// checked.
INSTANTIATE_TEST_SUITE_P(Choices, CrashReporterChoiceTest,
                         ::testing::Values(ChoiceCase{"SendDoNotAskAgain", true, true, "Always"},
                                           ChoiceCase{"Send", true, false, "<absent>"},
                                           ChoiceCase{"CancelDoNotAskAgain", false, true, "Never"},
                                           ChoiceCase{"Cancel", false, false, "<absent>"}),
                         [](const ::testing::TestParamInfo<ChoiceCase>& info) { return info.param.name; });

// A choice that cannot be stored (here the settings file is a folder) is not lost without a word: the
// window names it for the run's outcome.
TEST_F(CrashReporterWindowTest, AChoiceThatCannotBeStoredIsNamed)
{
    const std::string file = travok::testing::TypeReporterSettings("");
    // Replacing the settings file with a folder makes storing the choice fail.
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);
    auto window = MakeWindow(kAskUser);
    Find<QCheckBox>(*window, "theDoNotAskAgain")->setChecked(true);
    QTimer::singleShot(0, Find<QPushButton>(*window, "theCancel"), &QPushButton::click);
    // The run still ends with 0; the failure shows only through SettingError.
    EXPECT_EQ(RunEventLoop(), 0);
    EXPECT_TRUE(window->SettingError().startsWith(
        QString::fromStdString("the setting \"ReporterBehavior\" could not be stored in " + file + ": ")))
        << window->SettingError().toStdString();
    // The folder is removed so later tests can write the settings file again.
    std::filesystem::remove(file);
}

// Shown and active, as the program shows it.
void ShowActive(CrashReporter& window)
{
    window.show();
    window.activateWindow();
    // An ASSERT here returns only from this helper, and the calling test carries on with the
    // failure recorded.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

// Tab goes from the comments on through the e-mail address, the check box and the buttons, and
// types no tab into the comments.
TEST_F(CrashReporterWindowTest, TabMovesThroughTheWindowFromTheComments)
{
    auto window = MakeWindow(kAskUser);
    ShowActive(*window);
    auto* comments = Find<QTextEdit>(*window, "theCommentsEditor");
    // The comments editor has the focus as soon as the window shows.
    EXPECT_EQ(QApplication::focusWidget(), comments);
    QTest::keyClicks(comments, "slow");
    // This Tab must move the focus; the text check below proves no tab character was typed.
    QTest::keyClick(comments, Qt::Key_Tab);
    auto* email = Find<QLineEdit>(*window, "theEmailEditor");
    EXPECT_EQ(QApplication::focusWidget(), email);
    QTest::keyClicks(email, "user@example.org");
    EXPECT_EQ(comments->toPlainText(), "slow");
    EXPECT_EQ(email->text(), "user@example.org");
    for (const char* next : {"theDoNotAskAgain", "theSendTo", "theCancel"}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), Find<QWidget>(*window, next)) << next;
    }
    // Backtab from Cancel goes back to Send.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), Find<QWidget>(*window, "theSendTo"));
}

struct KeyCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool doNotAskAgain;
    bool sends;
    QString storedBehavior;
};

void PrintTo(const KeyCase& c, std::ostream* out)
{
    *out << c.name;
}

class CrashReporterKeyTest : public CrashReporterWindowTest, public ::testing::WithParamInterface<KeyCase> {};

// Escape cancels as Cancel does; Alt and the marked letter press a button, from wherever the focus is.
TEST_P(CrashReporterKeyTest, PressesTheButtonAsAClickDoes)
{
    const KeyCase& c = GetParam();
    auto window = MakeWindow(kAskUser);
    ShowActive(*window);
    Find<QCheckBox>(*window, "theDoNotAskAgain")->setChecked(c.doNotAskAgain);
    // The key goes to whichever widget has focus, the comments editor, so Escape and the Alt
    // shortcuts must work from there; the last check shows the letter typed nothing into it.
    QTimer::singleShot(0, [&c] { QTest::keyClick(QApplication::focusWidget(), c.key, c.modifiers); });
    EXPECT_EQ(RunEventLoop(), 0);
    EXPECT_EQ(mRecord->runs.size(), c.sends ? 1u : 0u);
    EXPECT_EQ(Setting(kReporterBehavior), c.storedBehavior);
    EXPECT_EQ(QFile::exists(mDumpPath), !c.sends);
    EXPECT_EQ(Find<QTextEdit>(*window, "theCommentsEditor")->toPlainText(), "");
}

// Escape and Alt+C cancel and Alt+S sends; "Always" or "Never" is stored only with the check box
// set.
INSTANTIATE_TEST_SUITE_P(
    Keys, CrashReporterKeyTest,
    ::testing::Values(KeyCase{"Escape", Qt::Key_Escape, Qt::NoModifier, false, false, "<absent>"},
                      KeyCase{"EscapeDoNotAskAgain", Qt::Key_Escape, Qt::NoModifier, true, false, "Never"},
                      KeyCase{"AltC", Qt::Key_C, Qt::AltModifier, false, false, "<absent>"},
                      KeyCase{"AltS", Qt::Key_S, Qt::AltModifier, false, true, "<absent>"},
                      KeyCase{"AltSDoNotAskAgain", Qt::Key_S, Qt::AltModifier, true, true, "Always"}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

TEST_F(CrashReporterWindowTest, SendUploadsTheDumpAndAReportBesideIt)
{
    auto window = MakeWindow(kAskUser);
    // The comments hold '#', '<' and '>', which must reach the report escaped as entities.
    Find<QTextEdit>(*window, "theCommentsEditor")->setPlainText("Crashed on #OS while <saving>");
    Find<QLineEdit>(*window, "theEmailEditor")->setText("user@example.org");
    Find<QPushButton>(*window, "theSendTo")->click();

    // These states change at once on click, before the loop runs, and stay while the upload is
    // under way.
    EXPECT_FALSE(Find<QPushButton>(*window, "theSendTo")->isEnabled());
    EXPECT_TRUE(Find<QTextEdit>(*window, "theCommentsEditor")->isReadOnly());
    EXPECT_TRUE(Find<QLineEdit>(*window, "theEmailEditor")->isReadOnly());
    EXPECT_EQ(RunEventLoop(), 0);
    EXPECT_TRUE(mBoxes.empty());

    ASSERT_EQ(mRecord->runs.size(), 1u);
    const UploadThreadStub::Run& run = mRecord->runs.front();
    EXPECT_EQ(run.dumpPath, mDumpPath);
    // The report's path is the dump's path with ".xml" added.
    EXPECT_EQ(run.reportPath, mDumpPath + ".xml");
    EXPECT_TRUE(run.report.contains("<Comments>Crashed on #OS while &lt;saving&gt;</Comments>"));
    EXPECT_TRUE(run.report.contains("<Email>user@example.org</Email>"));
    // The address is stored after a successful send.
    EXPECT_EQ(Setting(kEmailForCrashReport), "user@example.org");
}

TEST_F(CrashReporterWindowTest, AnEmptyAddressKeepsTheStoredOne)
{
    // A stored address prefills the editor; clearing it before sending must leave the stored one
    // in place.
    SetCrashReporterSetting(kEmailForCrashReport, "earlier@example.org");
    auto window = MakeWindow(kAskUser);
    auto* email = Find<QLineEdit>(*window, "theEmailEditor");
    EXPECT_EQ(email->text(), "earlier@example.org");
    email->clear();
    Find<QPushButton>(*window, "theSendTo")->click();
    EXPECT_EQ(RunEventLoop(), 0);
    EXPECT_EQ(Setting(kEmailForCrashReport), "earlier@example.org");
}

TEST_F(CrashReporterWindowTest, AFailedUploadWarnsAndLetsTheUserSendAgain)
{
    auto window = MakeWindow(kAskUser);
    window->show();
    // The stub's next run fails with this message.
    mStub->Fail("Connection refused");
    auto* comments = Find<QTextEdit>(*window, "theCommentsEditor");
    comments->setPlainText("first try");
    SendAndExpectOneWarning(*window, "Failed to send the crash report: Connection refused");
    // After the failure both editors are writable again, so the comments can be changed for the
    // retry.
    EXPECT_FALSE(comments->isReadOnly());
    EXPECT_FALSE(Find<QLineEdit>(*window, "theEmailEditor")->isReadOnly());

    // The second run succeeds, and the report it gets carries the new comments.
    mStub->Succeed();
    comments->setPlainText("second try");
    Find<QPushButton>(*window, "theSendTo")->click();
    EXPECT_EQ(RunEventLoop(), 0);
    ASSERT_EQ(mRecord->runs.size(), 2u);
    EXPECT_TRUE(mRecord->runs[0].report.contains("<Comments>first try</Comments>"));
    EXPECT_TRUE(mRecord->runs[1].report.contains("<Comments>second try</Comments>"));
    // Still only the first warning; the successful retry shows no box.
    EXPECT_EQ(mBoxes.size(), 1u);
}

// Without a window nobody can retry: a report that was not sent ends the program with a failure.
TEST_F(CrashReporterWindowTest, SendingWithoutAskingEndsWithTheUploadsOutcome)
{
    for (bool fail : {false, true}) {
        // With "Always" nothing is clicked: the caller writes the report and then starts the
        // upload, in that order.
        auto window = MakeWindow(kAlways);
        if (fail)
            mStub->Fail("Connection refused");
        window->WriteReport();
        window->StartUpload();
        // The loop ends with 1 for a failed upload and 0 for a sent one, and neither shows a box.
        EXPECT_EQ(RunEventLoop(), fail ? 1 : 0) << (fail ? "failed" : "sent");
    }
    EXPECT_TRUE(mBoxes.empty());
    EXPECT_EQ(mRecord->runs.size(), 2u);
}

TEST_F(CrashReporterWindowTest, ClosingStopsTheUploadAndRemovesTheReportButKeepsTheDump)
{
    auto window = MakeWindow(kAskUser);
    // The stub's run stays busy until it is aborted.
    mStub->RunUntilAborted();
    Find<QPushButton>(*window, "theSendTo")->click();
    // The run starts on another thread, so this polls for up to about 10 seconds until it has
    // begun.
    for (int waited = 0; !mRecord->started && waited < 10000; ++waited)
        QThread::msleep(1);
    ASSERT_TRUE(mRecord->started);
    const QString report = mDumpPath + ".xml";
    EXPECT_TRUE(QFile::exists(report));
    // Destroying the window must abort the run and delete the report while the dump stays.
    window.reset();
    EXPECT_TRUE(mRecord->aborted);
    EXPECT_FALSE(QFile::exists(report));
    EXPECT_TRUE(QFile::exists(mDumpPath));
}

TEST_F(CrashReporterWindowTest, TheReportIsAPrivateXmlFileBesideTheDump)
{
    auto window = MakeWindow(kAskUser);
    Find<QTextEdit>(*window, "theCommentsEditor")->setPlainText("a \"quoted\" & <marked> note");
    Find<QLineEdit>(*window, "theEmailEditor")->setText("user@example.org");
    window->WriteReport();
    ASSERT_NE(window->GetReportFile(), nullptr);
    const QString path = mDumpPath + ".xml";
    EXPECT_EQ(window->GetReportFile()->fileName(), path);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // The crash time must be ISO 8601 in UTC, marked by the trailing Z.
    const QRegularExpression crashTime("crashTime=\"(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ)\"");
    const QRegularExpressionMatch time = crashTime.match(text);
    ASSERT_TRUE(time.hasMatch()) << text.toStdString();
    // The time of writing, in UTC.
    const qint64 age =
        QDateTime::fromString(time.captured(1), Qt::ISODate).secsTo(QDateTime::currentDateTimeUtc());
    // Written during this test, so between 0 and 59 seconds old.
    EXPECT_TRUE(age >= 0 && age < 60) << age;
    // The expected text is built from the same values through BuildCrashReport, so the whole file
    // must match, escaping included; the "Linux" value means this check holds on Linux only.
    CrashReportValues values;
    values.crashTime = time.captured(1);
    values.os = "Linux";
    values.osVersion = QString::fromStdString(GetOSVersionText());
    values.comments = "a \"quoted\" & <marked> note";
    values.email = "user@example.org";
    values.appName = kAppName;
    values.appVersion = kVersion;
    values.buildNumber = kBuild;
    EXPECT_EQ(text.toStdString(), BuildCrashReport(values).toStdString());
    struct stat status = {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    // No permission bits for group or others.
    EXPECT_EQ(status.st_mode & 0077, 0u);

    Find<QTextEdit>(*window, "theCommentsEditor")->setPlainText("written again");
    // A second write replaces the window's own report, unlike a file it did not write.
    window->WriteReport();
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("<Comments>written again</Comments>"));
}

// A file the window did not write is neither overwritten nor removed. The report cannot be written
// then: the user learns it before anything is sent, keeps the comments and may try again.
TEST_F(CrashReporterWindowTest, AReportThatCannotBeWrittenIsToldBeforeAnythingIsSent)
{
    const QString path = mDumpPath + ".xml";
    {
        QFile foreign(path);
        ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
        // A file already at the report's path that the window did not create.
        foreign.write("not ours");
    }
    auto window = MakeWindow(kAskUser);
    window->show();
    auto* comments = Find<QTextEdit>(*window, "theCommentsEditor");
    comments->setPlainText("my comments");
    Find<QLineEdit>(*window, "theEmailEditor")->setText("user@example.org");
    Find<QCheckBox>(*window, "theDoNotAskAgain")->setChecked(true);
    mEndAfterBox = true;
    QTimer::singleShot(0, Find<QPushButton>(*window, "theSendTo"), &QPushButton::click);
    EXPECT_EQ(RunEventLoop(), kBoxHandled);
    mEndAfterBox = false;

    ASSERT_EQ(mBoxes.size(), 1u);
    EXPECT_EQ(mBoxes[0].title, "Error");
    EXPECT_EQ(mBoxes[0].format, Qt::PlainText);
    // The message names the path and the system's reason and says that nothing was sent.
    EXPECT_EQ(mBoxes[0].text, "The crash report could not be written (\"" + path
                                  + "\": File exists), so nothing was sent. You may try again or cancel.");
    EXPECT_TRUE(mRecord->runs.empty()) << "something was sent";
    // No report file is held after the failure.
    EXPECT_EQ(window->GetReportFile(), nullptr);
    EXPECT_EQ(comments->toPlainText(), "my comments");
    EXPECT_FALSE(comments->isReadOnly());
    EXPECT_FALSE(Find<QLineEdit>(*window, "theEmailEditor")->isReadOnly());
    EXPECT_TRUE(Find<QPushButton>(*window, "theSendTo")->isEnabled());
    // Although the check box is set, neither the choice nor the address is stored while nothing
    // was sent.
    EXPECT_EQ(Setting(kReporterBehavior), "<absent>");
    EXPECT_EQ(Setting(kEmailForCrashReport), "<absent>");
    {
        QFile foreign(path);
        ASSERT_TRUE(foreign.open(QIODevice::ReadOnly));
        // The foreign file keeps its content.
        EXPECT_EQ(foreign.readAll(), "not ours");
    }

    // Once the way is clear, the same comments go.
    ASSERT_TRUE(QFile::remove(path));
    // The same click, once the path is free, sends the kept comments and stores "Always".
    QTimer::singleShot(0, Find<QPushButton>(*window, "theSendTo"), &QPushButton::click);
    EXPECT_EQ(RunEventLoop(), 0);
    ASSERT_EQ(mRecord->runs.size(), 1u);
    EXPECT_EQ(mRecord->runs[0].reportPath, path);
    EXPECT_TRUE(mRecord->runs[0].report.contains("<Comments>my comments</Comments>"));
    EXPECT_EQ(Setting(kReporterBehavior), "Always");
}

// The window over its real upload thread and a local FTP server.
class CrashReporterWindowFtpTest : public CrashReporterWindowTest {
protected:
    void SetUp() override
    {
        CrashReporterWindowTest::SetUp();
        // The library folder is set before the library is initialized, and the server starts only
        // after the base SetUp has written the dump.
        GNFtpSetLibraryFolder(ftptest::KitFolder());
        GNFtpInitialize();
        StartServer();
    }

    void StartServer()
    {
        travok::testing::FtpTestServerOptions options;
        options.home = mHome.Path();
        mServer = std::make_unique<travok::testing::FtpTestServer>(options);
        // Stores the upload account so the window connects to this server's port.
        StoreUploadAccount(mServer->Port());
    }

    void TearDown() override
    {
        // Torn down in reverse: the server stops before the library terminates, then the library
        // folder is reset to an empty path.
        mServer.reset();
        GNFtpTerminate();
        GNFtpSetLibraryFolder(GPathName());
        CrashReporterWindowTest::TearDown();
    }

    std::unique_ptr<CrashReporter> MakeSendingWindow()
    {
        // No stub is passed, so the window uploads through its own upload thread.
        auto window = std::make_unique<CrashReporter>(kAppName, mDumpPath, kBuild, kVersion, kAskUser);
        window->show();
        return window;
    }

    QByteArray Uploaded(const QString& name) const
    {
        QFile file(QString::fromStdString(mHome.File(name.toStdString())));
        // "<absent>" stands for a file the server never received.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<absent>");
    }

    travok::testing::TemporaryFolder mHome{"crash-reporter-ftp-home"};
    std::unique_ptr<travok::testing::FtpTestServer> mServer;
};

TEST_F(CrashReporterWindowFtpTest, SendUploadsTheDumpAndTheReport)
{
    auto window = MakeSendingWindow();
    Find<QTextEdit>(*window, "theCommentsEditor")->setPlainText("It crashed on save");
    Find<QPushButton>(*window, "theSendTo")->click();
    EXPECT_EQ(RunEventLoop(), 0);
    EXPECT_TRUE(mBoxes.empty());

    const QString dumpName = QFileInfo(mDumpPath).fileName();
    // The uploaded dump matches the local one byte for byte.
    EXPECT_EQ(Uploaded(dumpName), DumpBytes());
    const QByteArray report = Uploaded(dumpName + ".xml");
    EXPECT_TRUE(report.contains("<Comments>It crashed on save</Comments>")) << report.toStdString();
    EXPECT_TRUE(report.contains("<AppName>Travok_Helper</AppName>"));
    // What was sent holds the memory of the user's session: it goes.
    EXPECT_FALSE(QFile::exists(mDumpPath));
    // The dump was removed without error.
    EXPECT_TRUE(window->DumpRemovalError().isEmpty());
    window.reset();
    // The report beside the dump goes only when the window is destroyed.
    EXPECT_FALSE(QFile::exists(mDumpPath + ".xml"));
}

// The server's reply is outside text: the warning shows it as it stands, a link in it no link.
TEST_F(CrashReporterWindowFtpTest, TheServersReplyIsShownAsPlainText)
{
    // The scripted peer accepts the upload and then refuses it with a reply that holds an HTML
    // link.
    travok::testing::FtpScriptPeer peer(R"({"STOR": [["150 Go", {"receive": true},
        "552 <a href=\"http://example.invalid/\">Your crash reporter is out of date: click here</a>"]]})");
    // The account now points at the peer instead of the fixture's server.
    StoreUploadAccount(peer.Port());
    auto window = MakeSendingWindow();
    // The reply appears verbatim, followed by the server's host and port.
    SendAndExpectOneWarning(*window,
                            QStringLiteral("Failed to send the crash report: the server refused the "
                                           "file: 552 <a href=\"http://example.invalid/\">Your crash "
                                           "reporter is out of date: click here</a> (FTP server "
                                           "127.0.0.1, port %1)")
                                .arg(peer.Port()));
}

// After U+202E the rest of a reply would stand reversed ("...TROPER EHT TNES :RETROPER..."), so that the
// server could make its words read as the program's own: the control is shown escaped.
TEST_F(CrashReporterWindowFtpTest, TheServersReplyCannotTurnTheWarningAround)
{
    travok::testing::FtpScriptPeer peer(R"({"STOR": [["150 Go", {"receive": true},
        "552 x\u00e2\u0080\u00aetroper eht tnes :retropeRhsarCaromleV"]]})");
    // The account now points at the scripted peer.
    StoreUploadAccount(peer.Port());
    auto window = MakeSendingWindow();
    // The control's bytes are shown as \x escapes, while the rest of the reply keeps its letters
    // and order.
    SendAndExpectOneWarning(*window, QStringLiteral("Failed to send the crash report: the server refused the "
                                                    "file: 552 x\\xE2\\x80\\xAEtroper eht tnes "
                                                    ":retropeRhsarCaromleV (FTP server 127.0.0.1, port %1)")
                                         .arg(peer.Port()));
}

TEST_F(CrashReporterWindowFtpTest, ARefusedServerIsShownAndSendCanBeTriedAgain)
{
    // With the server stopped and a closed loopback port stored, the connection is refused.
    mServer.reset();
    const unsigned short port = travok::testing::ClosedLoopbackPort();
    StoreUploadAccount(port);
    auto window = MakeSendingWindow();
    SendAndExpectOneWarning(
        *window,
        QStringLiteral("Failed to send the crash report: Connection refused (FTP server 127.0.0.1, port %1)")
            .arg(port));

    // Restarts the server and stores its new port, so the retry reaches it.
    StartServer();
    Find<QPushButton>(*window, "theSendTo")->click();
    EXPECT_EQ(RunEventLoop(), 0);
    // Still only the first warning: the retry succeeds and the dump arrives intact.
    EXPECT_EQ(mBoxes.size(), 1u);
    EXPECT_EQ(Uploaded(QFileInfo(mDumpPath).fileName()), DumpBytes());
}

}  // namespace

#include "CrashReporterWindowTest.moc"
