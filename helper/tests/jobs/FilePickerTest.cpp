// The file picker bridge with real dialogs on the offscreen platform.
#include "helper/jobs/UIOpener.h"
#include "helper/jobs/UIProxy.h"
#include "helper/tests/jobs/JobTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

#include <atomic>
#include <thread>

using travok::testing::TemporaryFolder;
using namespace jobtests;

namespace {

// Answers the file dialogs the main thread shows, one after the other, with the given answers
// (an empty answer cancels). Counts how many dialogs were open at once.
class DialogAnswerer {
public:
    // The timer is made with the answerer and fires on the thread that builds it, so the answerer
    // belongs on the thread whose event loop shows the dialogs. Each answer list is used for one
    // dialog, in the order given.
    explicit DialogAnswerer(std::vector<QStringList> answers) : mAnswers(std::move(answers))
    {
        // The lambda captures this. The timer is a member and goes with the answerer, so no
        // timeout reaches an answerer that is gone.
        QObject::connect(&mTimer, &QTimer::timeout, [this] { Poll(); });
        // The dialogs are looked for every 20 ms. The tests' own waits sleep 5 ms at a time, so
        // they notice a dialog soon after a poll has seen it.
        mTimer.start(20);
    }

    // One entry for each dialog that was answered or cancelled, holding its name filters joined by
    // "|". A single filter such as "*.pdf *.jpg" stays as it is.
    std::vector<QString> filters;
    // The file mode of each answered dialog, in the same order as filters, so that index 0 of both
    // speaks of the same dialog.
    std::vector<QFileDialog::FileMode> modes;
    // The highest number of visible file dialogs that any one poll counted. It is updated even
    // while hold is set, so dialogs left open are counted too.
    int mostOpenAtOnce = 0;
    // While set, open dialogs are left open.
    std::atomic<bool> hold{false};
    // Set by the first poll that sees a visible file dialog and never cleared. It is atomic
    // because a worker thread waits on it while the main thread's poll writes it.
    std::atomic<bool> seenOpen{false};

private:
    // Runs on each timeout. It first counts the visible file dialogs among the top-level widgets,
    // then answers at most one of them with the next answer.
    void Poll()
    {
        // Only visible file dialogs count: a hidden dialog that was closed but not yet destroyed
        // is neither counted nor answered.
        const auto dialogs = QApplication::topLevelWidgets();
        int open = 0;
        QFileDialog* dialog = nullptr;
        for (QWidget* widget : dialogs) {
            if (auto* fileDialog = qobject_cast<QFileDialog*>(widget);
                fileDialog && fileDialog->isVisible()) {
                ++open;
                // Where several are visible, the last one in the list of widgets is the one
                // answered.
                dialog = fileDialog;
            }
        }
        // The count is recorded before the early return below, so dialogs held open or left
        // without an answer are still measured.
        mostOpenAtOnce = std::max(mostOpenAtOnce, open);
        seenOpen = seenOpen || open > 0;
        // Nothing is answered while there is no dialog, while hold is set, or once every answer is
        // used. A dialog beyond the last answer stays open.
        if (!dialog || hold || mNext >= mAnswers.size())
            return;
        // The filter and mode are recorded before the answer is looked at, so cancelled dialogs
        // show in filters and modes as well.
        filters.push_back(dialog->nameFilters().join("|"));
        modes.push_back(dialog->fileMode());
        // mNext moves on here, so each answer is taken by exactly one dialog, even one that is
        // then rejected.
        const QStringList answer = mAnswers[mNext++];
        // An empty answer rejects the dialog, which the tests read as a cancel: Exec then returns
        // an empty list.
        if (answer.isEmpty()) {
            dialog->reject();
            return;
        }
        // The dialog is pointed at the folder of the first path. Only file names are typed below,
        // so every path of one answer must lie in that folder.
        dialog->setDirectory(QFileInfo(answer[0]).absolutePath());
        QStringList names;
        // For several files each name is quoted, and the names are later joined by blanks, e.g.
        // "a.pdf" "c.pdf" "b.jpg", as a user would type several names.
        for (const QString& path : answer)
            names << "\"" + QFileInfo(path).fileName() + "\"";
        // The names go into the dialog's own file name field, so the dialog takes its selection as
        // it would from a user.
        auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
        // A single name is typed without quotes; the quoted form is kept for several names.
        edit->setText(answer.size() == 1 ? QFileInfo(answer[0]).fileName() : names.join(' '));
        // accept is virtual, so the file dialog's own accept runs and takes the typed names as its
        // selection.
        static_cast<QDialog*>(dialog)->accept();
    }

    // One list of paths for each dialog to be answered; an empty list stands for a cancel.
    std::vector<QStringList> mAnswers;
    // Index of the next answer in mAnswers; once it reaches their count, polls only count dialogs.
    size_t mNext = 0;
    QTimer mTimer;
};

// A real application on the offscreen platform, and a temporary folder holding three small files
// and one subfolder for the dialogs to pick from.
class FilePicker : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The application has to exist before any dialog or timer is made.
        EnsureApplication();
        mRoot = QString::fromStdString(mFolder.Path());
        // The files need content only so that they exist for the dialog; what they hold is never
        // checked.
        for (const char* name : {"a.pdf", "b.jpg", "c.pdf"})
            Write(mRoot + "/" + name, "x");
        QDir().mkpath(mRoot + "/Photos");
    }

    TemporaryFolder mFolder{"travok-picker"};
    QString mRoot;
};

// The accepted types are comma-separated suffixes: each becomes "*." and its suffix, joined by
// blanks. An empty list gives an empty filter, and an empty item between two commas stays "*.".
TEST(FilePickerFilter, FromTheAcceptedTypes)
{
    EXPECT_EQ(UIOpener::FileFilter(""), "");
    EXPECT_EQ(UIOpener::FileFilter("pdf"), "*.pdf");
    EXPECT_EQ(UIOpener::FileFilter("pdf,jpg"), "*.pdf *.jpg");
    EXPECT_EQ(UIOpener::FileFilter("pdf,,jpg"), "*.pdf *. *.jpg");
}

// The picked files come back in the order they were typed, not sorted: c.pdf is before b.jpg.
TEST_F(FilePicker, AWorkerGetsThePickedFilesInOrder)
{
    UIOpener opener;
    // The answerer starts polling here, before the pick, so it is ready when the dialog shows.
    DialogAnswerer answerer({{mRoot + "/a.pdf", mRoot + "/c.pdf", mRoot + "/b.jpg"}});
    QStringList picked;
    // The proxy is made and called inside the lambda, beside the running event loop, so the dialog
    // it asks for can be shown and answered by the poll.
    RunBesideEventLoop([&] {
        UIProxy proxy(&opener);
        // false asks for files, and "pdf,jpg" becomes the dialog's filter, checked below through
        // what the answerer recorded.
        picked = proxy.Exec(false, "pdf,jpg");
    });
    EXPECT_EQ(picked, (QStringList{mRoot + "/a.pdf", mRoot + "/c.pdf", mRoot + "/b.jpg"}));
    // Exactly one dialog was shown for one pick.
    ASSERT_EQ(answerer.filters.size(), 1u);
    EXPECT_EQ(answerer.filters[0], "*.pdf *.jpg");
    // A files pick lets several existing files be chosen.
    EXPECT_EQ(answerer.modes[0], QFileDialog::ExistingFiles);
}

// Three picks in a row on one proxy: a folder, then a cancelled folder pick, then a cancelled
// files pick, answered in that order.
TEST_F(FilePicker, AFolderOrACancelledDialog)
{
    UIOpener opener;
    DialogAnswerer answerer({{mRoot + "/Photos"}, {}, {}});
    QStringList folder, cancelledFolder, cancelledFiles;
    RunBesideEventLoop([&] {
        UIProxy proxy(&opener);
        // true asks for a folder; the "pdf" types are given but the answer is the folder itself.
        folder = proxy.Exec(true, "pdf");
        cancelledFolder = proxy.Exec(true, "");
        cancelledFiles = proxy.Exec(false, "");
    });
    EXPECT_EQ(folder, QStringList{mRoot + "/Photos"});
    EXPECT_TRUE(cancelledFolder.isEmpty());
    EXPECT_TRUE(cancelledFiles.isEmpty());
    ASSERT_EQ(answerer.modes.size(), 3u);
    // Only the folder pick's mode is checked; all three dialogs were still recorded.
    EXPECT_EQ(answerer.modes[0], QFileDialog::Directory);
}

// A pick waiting for the open dialog would hold its worker for as long as the user leaves the
// dialog open: it is refused at once instead, and a pick after the dialog has closed is served.
TEST_F(FilePicker, APickWhileADialogIsOpenIsRefusedAtOnce)
{
    UIOpener opener;
    DialogAnswerer answerer({{mRoot + "/a.pdf"}, {mRoot + "/b.jpg"}});
    // Set before any dialog shows, so the first dialog stays open while the five further picks are
    // tried.
    answerer.hold = true;
    QStringList first, later;
    std::vector<std::string> refusals;
    RunBesideEventLoop([&] {
        // The first pick runs on its own thread because it blocks until its dialog is answered.
        std::thread open([&] {
            UIProxy proxy(&opener);
            first = proxy.Exec(false, "");
        });
        // Waiting for the poll to have seen the dialog makes sure each later pick meets an open
        // dialog, not one still on its way.
        while (!answerer.seenOpen)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // i % 2 alternates folder and files picks, so both kinds are shown to be refused.
        for (int i = 0; i < 5; ++i) {
            UIProxy proxy(&opener);
            try {
                proxy.Exec(i % 2 == 0, "");
                refusals.push_back("answered");
            } catch (const PickerBusy& busy) {
                refusals.push_back(busy.what());
            }
        }
        // With hold cleared, the next poll answers the open dialog with the first answer, which
        // ends the first pick.
        answerer.hold = false;
        // Joining first means the dialog is closed before the last pick, which must then be
        // served, not refused.
        open.join();
        UIProxy proxy(&opener);
        later = proxy.Exec(false, "");
    });
    // All five picks were refused at once, each with the same text.
    EXPECT_EQ(refusals, std::vector<std::string>(
                            5, "Another file dialog of Travok_Helper is open: close it, then select again."));
    EXPECT_EQ(first, QStringList{mRoot + "/a.pdf"});
    EXPECT_EQ(later, QStringList{mRoot + "/b.jpg"});
    // The refused picks never opened a second dialog beside the first.
    EXPECT_EQ(answerer.mostOpenAtOnce, 1);
}

// No event loop runs in this test, so the pick's request is never served and only the opener's
// deletion can end the wait.
TEST_F(FilePicker, AWaitEndsWhenTheOpenerGoesAway)
{
    // Made with new so that it can be deleted while the worker still waits on it.
    auto* opener = new UIOpener;
    std::atomic<bool> asked{false};
    QStringList picked{"unchanged"};
    std::thread worker([&] {
        UIProxy proxy(opener);
        // The flag is set just before Exec. The sleep after the wait below gives Exec time to send
        // its request before the opener goes.
        asked = true;
        picked = proxy.Exec(false, "");
    });
    while (!asked)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The request is still queued for this thread: it goes with the opener, unanswered.
    delete opener;
    worker.join();
    // picked starts as "unchanged", so an empty list shows that Exec returned and wrote its
    // result.
    EXPECT_TRUE(picked.isEmpty());
}

// A job manager without a parent, picking through the real dialog.
TEST_F(FilePicker, TheJobManagerPicksThroughTheDialog)
{
    JobManager jobs(nullptr);
    DialogAnswerer answerer({{mRoot + "/a.pdf", mRoot + "/b.jpg"}});
    QMap<int, QStringList> selection;
    // The answer is keyed from 1. Key 1 holds every picked file, and each file then has a key of
    // its own, in the order picked.
    RunBesideEventLoop([&] { selection = jobs.SelectJob(-1, false, ""); });
    EXPECT_EQ(selection, (QMap<int, QStringList>{{1, {mRoot + "/a.pdf", mRoot + "/b.jpg"}},
                                                 {2, {mRoot + "/a.pdf"}},
                                                 {3, {mRoot + "/b.jpg"}}}));
}

}  // namespace
