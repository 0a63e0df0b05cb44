/*
 * Runs each transfer of a large file from the fixture's folder here into its folder there in a
 * child process, kills the child while a file below the target folder grows, and checks that the
 * source and any earlier target are untouched. It then runs the same transfer again in this
 * process and expects it to finish. After that rerun the target folder must hold only "large", so
 * nothing hidden from the killed run may remain.
 */
#include "helper/files/AppleFiles.h"
#include "helper/tests/files/FileTestSupport.h"
#include "testing/ChildProcess.h"
#include "testing/KillWhileWriting.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

using filetests::AcrossFileSystems;
using filetests::CaseName;
using filetests::ReadFile;
using filetests::RecordingHandler;
using filetests::WriteFile;
using travok::testing::KillWhileAFileGrows;
using travok::testing::MakeLargeFile;

namespace {

// 256 << 20 is 268435456 bytes (256 MiB), large enough that the copy is still growing when the
// kill lands.
constexpr qint64 kLargeSize = qint64(256) << 20;

// Moves or copies "large" of one folder to "large" in the other; true when it answers that it did.
struct InterruptedTransfer {
    const char* name;
    std::function<bool(const QString& inHere, const QString& inThere)> transfer;
    bool targetTaken;  // an old "large" stands in the other folder
    bool isMove;
};

// Lets gtest print the case by its name instead of dumping the struct's bytes.
void PrintTo(const InterruptedTransfer& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

class InterruptedTransferTest : public AcrossFileSystems<::testing::TestWithParam<InterruptedTransfer>> {};

// A transfer to another file system killed while it copies leaves the source and what stood at the
// target as they were, nothing of the copy under the target's name; done again it completes and takes
// the hidden part of the killed one away.
TEST_P(InterruptedTransferTest, LeavesSourceAndTargetAsTheyWere)
{
    const InterruptedTransfer& c = GetParam();
    // The path goes through QFile::encodeName so that it reaches the helper in the file system's
    // byte encoding.
    MakeLargeFile(QFile::encodeName(here.file("large")).toStdString(), kLargeSize);
    if (c.targetTaken)
        WriteFile(there->file("large"), "old");
    travok::testing::ChildProcess child(
        [&](travok::testing::ChildProcess::Side&) { return c.transfer(here.path(), there->path()) ? 0 : 1; });
    // killed is false when the transfer finished before the kill could land; the test is then
    // skipped, since nothing was interrupted.
    const bool killed =
        KillWhileAFileGrows(child.Pid(), QFile::encodeName(there->path()).toStdString(), kLargeSize);
    // The child is reaped before any checks, so no write of the transfer can still race them.
    child.Wait();
    if (!killed)
        GTEST_SKIP() << "the transfer ended before it could be killed";
    // The source must keep its full size even when the killed transfer was a move.
    EXPECT_EQ(QFileInfo(here.file("large")).size(), kLargeSize);
    if (c.targetTaken) {
        EXPECT_EQ(QFileInfo(there->file("large")).size(), 3) << "a part of the copy took the target's name";
    } else {
        EXPECT_FALSE(QFileInfo::exists(there->file("large"))) << "a part of the copy took the target's name";
    }

    // The rerun happens in this process, so a failure in it shows directly in the test.
    EXPECT_TRUE(c.transfer(here.path(), there->path()));
    EXPECT_EQ(QFileInfo(there->file("large")).size(), kLargeSize);
    EXPECT_EQ(QFileInfo::exists(here.file("large")), !c.isMove);
    // Only "large" may remain, so any hidden partial copy left by the killed run must have been
    // removed by the rerun.
    EXPECT_EQ(filetests::Names(there->path()), QStringList{"large"});
}

INSTANTIATE_TEST_SUITE_P(
    Transfers, InterruptedTransferTest,
    ::testing::Values(InterruptedTransfer{"FileHandlerCopyOntoAFile",
                                          [](const QString& inHere, const QString& inThere) {
                                              // A fresh handler is made on each call, so the
                                              // killed run and the rerun share no handler state.
                                              RecordingHandler handler;
                                              return handler.copy(inHere + "/large", inThere + "/large");
                                          },
                                          true, false},
                      InterruptedTransfer{"FileHandlerRenameOntoAFile",
                                          [](const QString& inHere, const QString& inThere) {
                                              RecordingHandler handler;
                                              return handler.rename(inHere + "/large", inThere + "/large");
                                          },
                                          true, true},
                      InterruptedTransfer{"FileHandlerRenameByCopyingOntoAFile",
                                          [](const QString& inHere, const QString& inThere) {
                                              RecordingHandler handler;
                                              // The case name marks this as the rename that
                                              // copies; the extra arguments are passed exactly as
                                              // written.
                                              return handler.rename(inHere + "/large", inThere + "/large", 1,
                                                                    nullptr, true);
                                          },
                                          true, true},
                      InterruptedTransfer{"AppleFilesMove",
                                          [](const QString& inHere, const QString& inThere) {
                                              QString error;
                                              // This call takes the target folder and the new name
                                              // separately; its case has no earlier target
                                              // (targetTaken is false).
                                              return AppleFiles::move(inHere + "/large", inThere, "large",
                                                                      error);
                                          },
                                          false, true}),
    CaseName<InterruptedTransfer>);

}  // namespace
