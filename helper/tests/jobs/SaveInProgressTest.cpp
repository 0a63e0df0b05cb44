// Telling a save that is still being written from a finished one: by a read lease where the kernel
// grants one, else by a second of rest.
#include "helper/jobs/SaveInProgress.h"
#include "helper/jobs/SavesBeside.h"
#include "testing/ChildProcess.h"
#include "testing/TemporaryFolder.h"
#include "testing/UnprivilegedUser.h"

#include <QString>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

using travok::testing::TemporaryFolder;

namespace {

QString WrittenFile(const TemporaryFolder& folder, const std::string& name)
{
    std::ofstream(folder.File(name), std::ios::binary) << "a finished save";
    return QString::fromStdString(folder.File(name));
}

// A descriptor open for writing makes the file one that may be being saved, whoever holds it: it is
// while the file changes, and it is not while the file rests (an office suite holds the document it
// shows so). Once the descriptor is closed the file is whole.
TEST(SaveInProgress, AFileOpenForWritingIsStillBeingSavedWhileItChanges)
{
    TemporaryFolder folder;
    const QString file = WrittenFile(folder, "report.doc");
    const QString other = WrittenFile(folder, "other.doc");
    const int writer = ::open(folder.File("report.doc").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    EXPECT_EQ(SaveInProgress::WritersOf(file), SaveInProgress::Writers::kSome);
    EXPECT_EQ(SaveInProgress::FirstStillBeingSaved({other, file}), "") << "a resting file held open";

    ASSERT_EQ(::write(writer, "x", 1), 1);
    std::atomic<bool> writing{true};
    std::thread editor([&] {
        while (writing) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_EQ(::write(writer, "x", 1), 1);
        }
    });
    EXPECT_EQ(SaveInProgress::FirstStillBeingSaved({other, file}), file);
    writing = false;
    editor.join();
    ::close(writer);
    EXPECT_EQ(SaveInProgress::WritersOf(file), SaveInProgress::Writers::kNone);
    EXPECT_EQ(SaveInProgress::FirstStillBeingSaved({other, file}), "");
    // Readers are no writers.
    const int reader = ::open(folder.File("report.doc").c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(SaveInProgress::WritersOf(file), SaveInProgress::Writers::kNone);
    ::close(reader);
    EXPECT_EQ(SaveInProgress::WritersOf(QString::fromStdString(folder.File("missing"))),
              SaveInProgress::Writers::kUnknown);
}

// A writer that opens the file in the instant the lease is held breaks it, and the kernel signals the
// lease's holder: that ends nothing, and the writer goes on once the lease is given back.
TEST(SaveInProgress, AWriterBreakingTheLeaseEndsNothing)
{
    TemporaryFolder folder;
    const QString file = WrittenFile(folder, "report.doc");
    const int exitCode = travok::testing::RunInChild([&] {
        std::atomic<bool> asking{true};
        std::thread writer([&] {
            while (asking) {
                const int opened = ::open(folder.File("report.doc").c_str(), O_WRONLY | O_CLOEXEC);
                if (opened >= 0)
                    ::close(opened);
            }
        });
        for (int ask = 0; ask < 20000; ++ask)
            SaveInProgress::WritersOf(file);
        asking = false;
        writer.join();
        return 0;
    });
    EXPECT_EQ(exitCode, 0);
}

// Where no lease can be had (the file is another user's), a file written within the last second is
// still being saved, and one that rested for a second is not.
TEST(SaveInProgress, WithoutALeaseAFileChangedWithinASecondIsStillBeingSaved)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root, to ask as another user than the file's owner";
    TemporaryFolder folder;
    travok::testing::HandOverToUnprivilegedUser(folder.Path());
    const QString file = WrittenFile(folder, "report.doc");
    std::atomic<bool> writing{true};
    std::thread editor([&] {
        std::ofstream save(folder.File("report.doc"), std::ios::binary | std::ios::trunc);
        while (writing) {
            save << std::string(4096, 'x') << std::flush;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    const int whileWriting = travok::testing::RunAsUnprivilegedUser([&](auto&) {
        if (SaveInProgress::WritersOf(file) != SaveInProgress::Writers::kUnknown)
            return 2;
        return SaveInProgress::FirstStillBeingSaved({file}) == file ? 0 : 3;
    });
    writing = false;
    editor.join();
    EXPECT_EQ(whileWriting, 0);
    const int afterwards = travok::testing::RunAsUnprivilegedUser(
        [&](auto&) { return SaveInProgress::FirstStillBeingSaved({file}).isEmpty() ? 0 : 4; });
    EXPECT_EQ(afterwards, 0);
}

struct EditorFileName {
    const char* name;
    QString fileName;
    bool editorsOwn;
};

void PrintTo(const EditorFileName& name, std::ostream* out)
{
    *out << name.name;
}

class SavesBesideNames : public ::testing::TestWithParam<EditorFileName> {};

// Editors keep lock, backup and autosave files beside the file they edit: none of them is a save.
TEST_P(SavesBesideNames, TellAnEditorsOwnFilesFromSaves)
{
    EXPECT_EQ(SavesBeside::IsEditorsOwnFile(GetParam().fileName), GetParam().editorsOwn);
}

INSTANTIATE_TEST_SUITE_P(Names, SavesBesideNames,
                         ::testing::Values(EditorFileName{"LibreOfficeLock", ".~lock.report.doc#", true},
                                           EditorFileName{"EmacsLock", ".#report.doc", true},
                                           EditorFileName{"VimSwap", ".report.doc.swp", true},
                                           EditorFileName{"Backup", "report.doc~", true},
                                           EditorFileName{"EmacsAutosave", "#report.doc#", true},
                                           EditorFileName{"OfficeOwnerFile", "~$report.doc", true},
                                           EditorFileName{"WordTemporary", "~WRL0001.tmp", true},
                                           EditorFileName{"SaveInAnotherFormat", "report.odt", false},
                                           EditorFileName{"SaveUnderAnotherName", "report (2).doc", false},
                                           EditorFileName{"AHashInTheName", "#1 report.doc", false},
                                           EditorFileName{"ATildeInTheName", "~report.doc", false}),
                         [](const ::testing::TestParamInfo<EditorFileName>& info) {
                             return std::string(info.param.name);
                         });

TEST(SavesBeside, AreTheOtherItemsOfTheFolderButTheEditorsOwn)
{
    TemporaryFolder folder;
    const QString file = WrittenFile(folder, "report.doc");
    EXPECT_TRUE(SavesBeside::Of(file).isEmpty());
    WrittenFile(folder, ".~lock.report.doc#");
    WrittenFile(folder, "report.doc~");
    EXPECT_TRUE(SavesBeside::Of(file).isEmpty());
    WrittenFile(folder, "report.pdf");
    WrittenFile(folder, "report.odt");
    ASSERT_EQ(::mkdir(folder.File("report_files").c_str(), 0700), 0);
    EXPECT_EQ(SavesBeside::Of(file), (QStringList{"report.odt", "report.pdf", "report_files"}));
    // A name that is no UTF-8 text is a save too, shown with its odd bytes escaped.
    WrittenFile(folder, "report\xE9.odt");
    EXPECT_EQ(SavesBeside::Of(file),
              (QStringList{"report.odt", "report.pdf", "report\\xE9.odt", "report_files"}));
    EXPECT_EQ(SavesBeside::NamesInText({"a"}), "a");
    EXPECT_EQ(SavesBeside::NamesInText({"a", "b"}), "a and b");
    EXPECT_EQ(SavesBeside::NamesInText({"a", "b", "c"}), "a, b and c");
}

}  // namespace
