// Telling a save that is still being written from a finished one: by a read lease where the kernel
// grants one, else by a second of rest; saves written through a temporary file beside the document;
// the files that programs keep beside a document.
#include "helper/jobs/ProgramsOwnFiles.h"
#include "helper/jobs/SaveInProgress.h"
#include "helper/jobs/SavesBeside.h"
#include "helper/jobs/UnnamedFiles.h"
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
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

using travok::testing::ChildProcess;
using travok::testing::TemporaryFolder;

namespace {

QString WrittenFile(const TemporaryFolder& folder, const std::string& name)
{
    std::ofstream(folder.File(name), std::ios::binary) << "a finished save";
    return QString::fromStdString(folder.File(name));
}

// A file that was written that long ago.
void AgeFile(const TemporaryFolder& folder, const std::string& name, std::chrono::seconds age)
{
    std::filesystem::last_write_time(folder.File(name), std::filesystem::file_time_type::clock::now() - age);
}

// A descriptor open for writing makes the file one that may be being saved, whoever holds it: it is
// while the file changes, and it is not while the file rests (an office suite holds the document it
// shows so). Once the descriptor is closed the file is whole.
TEST(SaveInProgress, AFileOpenForWritingIsStillBeingSavedWhileItChanges)
{
    TemporaryFolder folder;
    const QString file = WrittenFile(folder, "report.doc");
    const QString other = WrittenFile(folder, "other.doc");
    AgeFile(folder, "report.doc", std::chrono::seconds(10));
    AgeFile(folder, "other.doc", std::chrono::seconds(10));
    const int writer = ::open(folder.File("report.doc").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    EXPECT_EQ(SaveInProgress::WritersOf(file), SaveInProgress::Writers::kSome);
    EXPECT_EQ(SaveInProgress::FirstInProgress({other, file}).file, "") << "a resting file held open";

    ASSERT_EQ(::write(writer, "x", 1), 1);
    std::atomic<bool> writing{true};
    std::thread editor([&] {
        while (writing) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_EQ(::write(writer, "x", 1), 1);
        }
    });
    EXPECT_EQ(SaveInProgress::FirstInProgress({other, file}).file, file);
    writing = false;
    editor.join();
    ::close(writer);
    EXPECT_EQ(SaveInProgress::WritersOf(file), SaveInProgress::Writers::kNone);
    EXPECT_EQ(SaveInProgress::FirstInProgress({other, file}).file, "");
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
        return SaveInProgress::FirstInProgress({file}).file == file ? 0 : 3;
    });
    writing = false;
    editor.join();
    EXPECT_EQ(whileWriting, 0);
    const int afterwards = travok::testing::RunAsUnprivilegedUser(
        [&](auto&) { return SaveInProgress::FirstInProgress({file}).file.isEmpty() ? 0 : 4; });
    EXPECT_EQ(afterwards, 0);
}

// Who holds a file open for writing.
enum class Holder { kNobody, kAnotherProcess, kThisProcess };

// A file beside the edited one: how long ago it changed, who holds it open for writing, and whether it
// is a document that LibreOffice shows (its lock lies beside it).
struct BesideFile {
    const char* name;
    std::string fileName;
    std::chrono::seconds age;
    Holder holder;
    bool shownByOfficeSuite;
    bool saveInProgress;
};

void PrintTo(const BesideFile& beside, std::ostream* out)
{
    *out << beside.name;
}

// In a process of its own, holds the descriptor that the body opens until the parent lets it go on.
int HoldOpen(ChildProcess::Side& child, const std::function<int()>& open)
{
    const int file = open();
    if (file < 0)
        return 1;
    child.ReadyAndWait();
    ::close(file);
    return 0;
}

class SavesInProgressBeside : public ::testing::TestWithParam<BesideFile> {};

// An application that saves through a temporary file holds it open for writing until it puts it in
// the document's place, also while it computes the save's first bytes; editors hold their lock and
// swap files open for as long as they edit, office suites the documents they show, and the helper its
// own log.
TEST_P(SavesInProgressBeside, AreFilesHeldOpenForWritingThatNoEditorKeepsSo)
{
    const BesideFile& beside = GetParam();
    TemporaryFolder folder;
    const QString file = WrittenFile(folder, "report.odt");
    WrittenFile(folder, beside.fileName);
    AgeFile(folder, "report.odt", std::chrono::seconds(10));
    AgeFile(folder, beside.fileName, beside.age);
    if (beside.shownByOfficeSuite) {
        WrittenFile(folder, ".~lock." + beside.fileName + "#");
        AgeFile(folder, ".~lock." + beside.fileName + "#", std::chrono::seconds(10));
    }
    const std::string path = folder.File(beside.fileName);
    const auto openForWriting = [&] { return ::open(path.c_str(), O_WRONLY | O_CLOEXEC); };
    std::optional<ChildProcess> holder;
    if (beside.holder == Holder::kAnotherProcess) {
        holder.emplace([&](ChildProcess::Side& child) { return HoldOpen(child, openForWriting); });
        ASSERT_TRUE(holder->AwaitReady());
    }
    const int ownWriter = beside.holder == Holder::kThisProcess ? openForWriting() : -1;

    const SaveInProgress::Save save = SaveInProgress::FirstInProgressInJobFolder(file);
    EXPECT_EQ(save.file, beside.saveInProgress ? file : QString());
    EXPECT_EQ(save.beside, beside.saveInProgress ? QString::fromStdString(beside.fileName) : QString());
    EXPECT_TRUE(SaveInProgress::FirstInProgress({file}).IsNone()) << "looked beside";
    if (ownWriter >= 0)
        ::close(ownWriter);
}

INSTANTIATE_TEST_SUITE_P(
    Files, SavesInProgressBeside,
    ::testing::Values(BesideFile{"OfficeTemporaryFile", "lu4711ab2.tmp", std::chrono::seconds(5),
                                 Holder::kAnotherProcess, false, true},
                      BesideFile{"HiddenTemporaryFile", ".goutputstream-A1B2C3", std::chrono::seconds(5),
                                 Holder::kAnotherProcess, false, true},
                      BesideFile{"TemporaryFileLeftOver", "lu4711ab2.tmp", std::chrono::seconds(5),
                                 Holder::kNobody, false, false},
                      BesideFile{"SwapFile", ".report.odt.swp", std::chrono::seconds(5),
                                 Holder::kAnotherProcess, false, false},
                      BesideFile{"LockFile", ".~lock.report.odt#", std::chrono::seconds(5),
                                 Holder::kAnotherProcess, false, false},
                      BesideFile{"DocumentShownByAnOfficeSuite", "other.odt", std::chrono::seconds(5),
                                 Holder::kAnotherProcess, true, false},
                      BesideFile{"FileHeldAndLeftAlone", "server.log", std::chrono::seconds(120),
                                 Holder::kAnotherProcess, false, false},
                      BesideFile{"FileThatTheAskingProcessWrites", "helper.log", std::chrono::seconds(5),
                                 Holder::kThisProcess, false, false}),
    [](const ::testing::TestParamInfo<BesideFile>& info) { return std::string(info.param.name); });

// A file of a picked folder that a program holds open for writing, at rest, beside the file it may be
// the temporary save file of.
struct HeldPickedFile {
    const char* name;
    std::string fileName;
    std::string besideName;
    bool refused;
};

void PrintTo(const HeldPickedFile& file, std::ostream* out)
{
    *out << file.name;
}

class HeldPickedFiles : public ::testing::TestWithParam<HeldPickedFile> {};

// Names that only temporary save files have are no whole file of a picked folder while a program
// holds them open for writing (LibreOffice's stays empty until it is filled). Qt's "<name>.XXXXXX" is
// a name that many a file at rest has (a backup, a month's log beside the log): it is judged as any
// file held open, by its rest (Qt writes such a file at once and renames it).
TEST_P(HeldPickedFiles, AreRefusedOnlyUnderATemporarySaveFilesOwnName)
{
    const HeldPickedFile& held = GetParam();
    TemporaryFolder folder;
    WrittenFile(folder, held.besideName);
    const QString file = WrittenFile(folder, held.fileName);
    AgeFile(folder, held.fileName, std::chrono::seconds(10));
    const std::string path = folder.File(held.fileName);
    ChildProcess holder([&](ChildProcess::Side& child) {
        return HoldOpen(child, [&] { return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC); });
    });
    ASSERT_TRUE(holder.AwaitReady());

    EXPECT_EQ(SaveInProgress::FirstInProgress({file}).file, held.refused ? file : QString());
}

INSTANTIATE_TEST_SUITE_P(
    Names, HeldPickedFiles,
    ::testing::Values(HeldPickedFile{"BackupBesideALog", "server.log.backup", "server.log", false},
                      HeldPickedFile{"MonthsLogBesideTheLog", "access.log.202612", "access.log", false},
                      HeldPickedFile{"QtsTemporaryFileAtRest", "report.odt.A1b2C3", "report.odt", false},
                      HeldPickedFile{"OfficeTemporaryFile", "lu4711ab2.tmp", "report.odt", true},
                      HeldPickedFile{"DesktopTemporaryFile", ".goutputstream-A1B2C3", "report.odt", true},
                      HeldPickedFile{"JetBrainsTemporaryFile", "report.odt___jb_tmp___", "report.odt", true}),
    [](const ::testing::TestParamInfo<HeldPickedFile>& info) { return std::string(info.param.name); });

// Qt's QSaveFile writes a save into an unnamed file in the document's folder (O_TMPFILE), which no
// listing shows: a watch of the folder hears of it from when it is made until it is closed. A file
// that the user named like one ("#<digits>") is none, and without a watch nothing is heard.
TEST(SaveInProgress, AnUnnamedFileHeldOpenBesideIsASaveInProgress)
{
    TemporaryFolder folder;
    const QString file = WrittenFile(folder, "report.odt");
    AgeFile(folder, "report.odt", std::chrono::seconds(10));
    const auto openUnnamed = [&] {
        return ::open(folder.Path().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    };
    const int probe = openUnnamed();
    if (probe < 0)
        GTEST_SKIP() << "the file system here makes no unnamed files";
    ::close(probe);
    std::optional<UnnamedFiles::Watch> watch(std::in_place, QString::fromStdString(folder.Path()));
    ASSERT_EQ(watch->NewFailure(), "");
    std::optional<ChildProcess> holder(
        std::in_place, [&](ChildProcess::Side& child) { return HoldOpen(child, openUnnamed); });
    ASSERT_TRUE(holder->AwaitReady());
    WrittenFile(folder, "#4711");
    AgeFile(folder, "#4711", std::chrono::seconds(10));

    const SaveInProgress::Save save = SaveInProgress::FirstInProgressInJobFolder(file);
    EXPECT_EQ(save.file, file);
    EXPECT_EQ(save.beside, "an unnamed file");
    EXPECT_EQ(save.BesideText(), " (an unnamed file beside it is being written)");
    EXPECT_TRUE(SaveInProgress::FirstInProgress({file}).IsNone()) << "looked beside";
    EXPECT_EQ(holder->Wait(), 0);
    EXPECT_TRUE(SaveInProgress::FirstInProgressInJobFolder(file).IsNone()) << "closed";

    watch.reset();
    holder.emplace([&](ChildProcess::Side& child) { return HoldOpen(child, openUnnamed); });
    ASSERT_TRUE(holder->AwaitReady());
    EXPECT_TRUE(SaveInProgress::FirstInProgressInJobFolder(file).IsNone()) << "heard without a watch";
    EXPECT_EQ(holder->Wait(), 0);
}

// An office suite that shows the document holds it open for writing and makes its temporary file a
// moment after the user saved: a file made in the folder within a second of the question is a save
// begun. The folder of a document that nobody holds open is not watched.
TEST(SaveInProgress, TheFolderOfADocumentHeldOpenIsWatchedForASecond)
{
    for (const bool held : {true, false}) {
        TemporaryFolder folder;
        const QString file = WrittenFile(folder, "report.odt");
        AgeFile(folder, "report.odt", std::chrono::seconds(10));
        const std::string path = folder.File("report.odt");
        std::optional<ChildProcess> office;
        if (held) {
            office.emplace([&](ChildProcess::Side& child) {
                return HoldOpen(child, [&] { return ::open(path.c_str(), O_RDWR | O_CLOEXEC); });
            });
            ASSERT_TRUE(office->AwaitReady());
        }
        std::thread save([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            WrittenFile(folder, "lu4711ab2.tmp");
        });
        const SaveInProgress::Save found = SaveInProgress::FirstInProgressInJobFolder(file);
        save.join();
        EXPECT_EQ(found.file, held ? file : QString()) << (held ? "held" : "not held");
        EXPECT_EQ(found.beside, QString());
    }
}

// A file beside that changed within the last second is a save in progress when it changes again or goes
// before it has rested for a second (an editor that writes its save and renames it over the document),
// and no save once it rests.
TEST(SaveInProgress, AFileBesideChangedJustNowIsASaveInProgressUntilItRests)
{
    TemporaryFolder folder;
    const QString file = WrittenFile(folder, "report.odt");
    AgeFile(folder, "report.odt", std::chrono::seconds(10));
    WrittenFile(folder, ".report.odt.new");
    std::thread editor([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::filesystem::rename(folder.File(".report.odt.new"), folder.File("report.odt"));
    });
    const SaveInProgress::Save save = SaveInProgress::FirstInProgressInJobFolder(file);
    editor.join();
    EXPECT_EQ(save.beside, ".report.odt.new");

    WrittenFile(folder, "Thumbs.db");
    EXPECT_TRUE(SaveInProgress::FirstInProgressInJobFolder(file).IsNone());
}

struct ProgramFileName {
    const char* name;
    QString fileName;
    bool programsOwn;
    bool lockOrSwap;
};

void PrintTo(const ProgramFileName& name, std::ostream* out)
{
    *out << name.name;
}

class ProgramsOwnFileNames : public ::testing::TestWithParam<ProgramFileName> {};

// Editors keep lock, swap, backup, autosave and temporary files beside the file they edit, and other
// programs files of their own: none of them is a save. Of these, editors keep their locks and swap files
// open for as long as they edit.
TEST_P(ProgramsOwnFileNames, TellProgramsOwnFilesFromSaves)
{
    EXPECT_EQ(ProgramsOwnFiles::IsOwnFile(GetParam().fileName), GetParam().programsOwn);
    EXPECT_EQ(ProgramsOwnFiles::IsLockOrSwapFile(GetParam().fileName), GetParam().lockOrSwap);
}

INSTANTIATE_TEST_SUITE_P(
    Names, ProgramsOwnFileNames,
    ::testing::Values(ProgramFileName{"LibreOfficeLock", ".~lock.report.doc#", true, true},
                      ProgramFileName{"EmacsLock", ".#report.doc", true, true},
                      ProgramFileName{"VimSwap", ".report.doc.swp", true, true},
                      ProgramFileName{"VimSecondSwap", ".report.doc.swo", true, true},
                      ProgramFileName{"KateSwap", ".report.doc.kate-swp", true, true},
                      ProgramFileName{"OfficeOwnerFile", "~$report.doc", true, true},
                      ProgramFileName{"Backup", "report.doc~", true, false},
                      ProgramFileName{"EmacsAutosave", "#report.doc#", true, false},
                      ProgramFileName{"WordTemporary", "~WRL0001.tmp", true, false},
                      ProgramFileName{"LibreOfficeTemporary", "lu6516o8z5.tmp", true, false},
                      ProgramFileName{"GioTemporary", ".goutputstream-5AKE03", true, false},
                      ProgramFileName{"JetBrainsTemporary", "report.doc___jb_tmp___", true, false},
                      ProgramFileName{"JetBrainsEarlierSave", "report.doc___jb_old___", true, false},
                      ProgramFileName{"WindowsThumbnails", "Thumbs.db", true, false},
                      ProgramFileName{"WindowsFolderSettings", "DESKTOP.INI", true, false},
                      ProgramFileName{"SaveInAnotherFormat", "report.odt", false, false},
                      ProgramFileName{"SaveUnderAnotherName", "report (2).doc", false, false},
                      ProgramFileName{"AHashInTheName", "#1 report.doc", false, false},
                      ProgramFileName{"ATildeInTheName", "~report.doc", false, false},
                      ProgramFileName{"ATemporaryFileOfTheUser", "lunch.tmp", false, false},
                      ProgramFileName{"ASwapInTheName", "report.swp", false, false}),
    [](const ::testing::TestParamInfo<ProgramFileName>& info) { return std::string(info.param.name); });

// A folder beside ("Save As" a web page also writes report.html) is none of them.
TEST(SavesBeside, AreTheOtherRegularFilesOfTheFolderButTheEditorsOwn)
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
    EXPECT_EQ(SavesBeside::Of(file), (QStringList{"report.odt", "report.pdf"}));
    // A name that is no UTF-8 text is a save too, shown with its odd bytes escaped.
    WrittenFile(folder, "report\xE9.odt");
    EXPECT_EQ(SavesBeside::Of(file), (QStringList{"report.odt", "report.pdf", "report\\xE9.odt"}));
    EXPECT_EQ(SavesBeside::NamesInText({"a"}), "a");
    EXPECT_EQ(SavesBeside::NamesInText({"a", "b"}), "a and b");
    EXPECT_EQ(SavesBeside::NamesInText({"a", "b", "c"}), "a, b and c");
}

}  // namespace
