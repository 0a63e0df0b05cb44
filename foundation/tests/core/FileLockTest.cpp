/*
 * Tests the locks that the file classes take on open: readers hold a shared lock and writers an
 * exclusive one, while the shared-read open of GUNIXFile blocks nobody. A child process opens the
 * file, signals ready only if the open worked, and holds the file while the parent checks
 * IsLockedByAnotherProcess, both directly and through a symbolic link, and the errno of its own
 * opens. Other cases cover locks within one process, a failed upgrade, locks ending with their
 * files, and a write cut short by a file-size limit.
 */
#include "foundation/core/GBuffer.h"
#include "foundation/core/GFileInStream.h"
#include "foundation/core/GFileOutStream.h"
#include "foundation/core/PUNIXSystemException.h"

#include "foundation/tests/core/FileTestSupport.h"
#include "testing/ChildProcess.h"
#include "testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <memory>
#include <string>

using filetest::Path;
using filetest::ReadFile;
using filetest::WriteFile;
using travok::testing::ChildProcess;

namespace {

enum class Open { kReader, kWriter, kSharedReader };

// Opens the file the way the kind says and keeps it open in the returned object.
std::shared_ptr<void> OpenAs(Open inKind, const std::string& inPath)
{
    switch (inKind) {
    case Open::kReader:
        return std::make_shared<GFileInStream>(Path(inPath));
    case Open::kWriter:
        return std::make_shared<GFileOutStream>(Path(inPath), false);
    case Open::kSharedReader: {
        // The shared-read flag lets this open stand beside readers and writers in other processes,
        // as the last row of the first test shows.
        auto file = std::make_shared<GUNIXFile>(Path(inPath), false);
        file->Open(PUNIXFileImp::kRead | PUNIXFileImp::kSharedRead);
        return file;
    }
    }
    // Reached only for a value outside the enum, since every listed kind returns above.
    return nullptr;
}

// The errno with which opening fails, 0 when it succeeds.
int OpenError(Open inKind, const std::string& inPath)
{
    try {
        // The returned object is dropped at once, so the file is closed again before the next
        // open.
        OpenAs(inKind, inPath);
        return 0;
    } catch (const PUNIXSystemException& exception) {
        return exception.GetErrorNumber();
    }
}

// A child that opens the file and holds it until the parent lets it go on.
ChildProcess::Body ChildOpens(Open inKind, const std::string& inPath)
{
    // The kind and path are captured by value because the body runs in the child after this
    // function has returned.
    return [inKind, inPath](ChildProcess::Side& ioChild) {
        // If opening throws, the child never reaches ReadyAndWait, which the tests read as
        // AwaitReady returning false.
        auto held = OpenAs(inKind, inPath);
        ioChild.ReadyAndWait();
        return 0;
    };
}

class FileLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteFile(mPath, "locked data");
        ASSERT_EQ(symlink(mPath.c_str(), mAlias.c_str()), 0);  // aliases are symbolic links here
    }

    travok::testing::TemporaryFolder mFolder{"file-locks"};
    // Members are initialized in declaration order, so mFolder exists before File is asked for
    // these paths.
    std::string mPath = mFolder.File("data");
    std::string mAlias = mFolder.File("alias of data");
};

TEST_F(FileLockTest, OtherProcessesLocksAreSeenAndRespected)
{
    const struct {
        Open child;
        bool locked;
        int readerError;
        int writerError;
    } cases[] = {
        {Open::kWriter, true, EAGAIN, EAGAIN},
        {Open::kReader, true, 0, EAGAIN},
        {Open::kSharedReader, false, 0, 0},
    };
    // Each row starts a fresh child, and its lock ends when the child object is destroyed at the
    // end of the iteration, as the last check confirms.
    for (const auto& entry : cases) {
        SCOPED_TRACE(int(entry.child));
        ChildProcess child(ChildOpens(entry.child, mPath));
        ASSERT_TRUE(child.AwaitReady());
        EXPECT_EQ(PUNIXFileImp::IsLockedByAnotherProcess(Path(mPath)), entry.locked);
        EXPECT_EQ(PUNIXFileImp::IsLockedByAnotherProcess(Path(mAlias)), entry.locked);
        // A reader can open beside a reading child but not beside a writing one, and a writer gets
        // EAGAIN whenever the child holds anything but the shared-read open.
        EXPECT_EQ(OpenError(Open::kReader, mPath), entry.readerError);
        EXPECT_EQ(OpenError(Open::kWriter, mPath), entry.writerError);
    }
    EXPECT_FALSE(PUNIXFileImp::IsLockedByAnotherProcess(Path(mPath)));
}

TEST_F(FileLockTest, OwnLocksAreNotAnotherProcesssAndSurviveTheTest)
{
    GFileOutStream writer(Path(mPath), false);
    GFileInStream reader(Path(mPath));  // the process's own locks never conflict
    EXPECT_FALSE(PUNIXFileImp::IsLockedByAnotherProcess(Path(mPath)));
    EXPECT_FALSE(PUNIXFileImp::IsLockedByAnotherProcess(Path(mPath)));

    // Neither the test's descriptor nor other descriptors closing dropped the lock.
    {
        GFileInStream another(Path(mPath));
    }
    ChildProcess child(ChildOpens(Open::kReader, mPath));
    // The child's reader cannot get its shared lock beside this process's writer.
    EXPECT_FALSE(child.AwaitReady());
}

TEST_F(FileLockTest, ReadersOfTwoProcessesSeeEachOther)
{
    GFileInStream reader(Path(mPath));
    EXPECT_FALSE(PUNIXFileImp::IsLockedByAnotherProcess(Path(mPath)));
    {
        ChildProcess child(ChildOpens(Open::kReader, mPath));
        ASSERT_TRUE(child.AwaitReady());
        EXPECT_TRUE(PUNIXFileImp::IsLockedByAnotherProcess(Path(mPath)));
        // Turning this process's shared lock into an exclusive one must fail now.
        EXPECT_EQ(OpenError(Open::kWriter, mPath), EAGAIN);
    }
    // The failed attempt kept the reader's shared lock.
    ChildProcess writer(ChildOpens(Open::kWriter, mPath));
    EXPECT_FALSE(writer.AwaitReady());
    GBuffer out;
    // The reader still works after the failed upgrade: 6 of the 11 bytes are read.
    EXPECT_EQ(reader.Read(out, 6), 6);
}

TEST_F(FileLockTest, LocksEndWithTheirFiles)
{
    {
        GFileOutStream writer(Path(mPath), false);
        ChildProcess child(ChildOpens(Open::kReader, mPath));
        EXPECT_FALSE(child.AwaitReady());
    }
    // Once the writer is gone, even a writer in a child can open, so no lock was left behind.
    ChildProcess child(ChildOpens(Open::kWriter, mPath));
    EXPECT_TRUE(child.AwaitReady());
}

TEST_F(FileLockTest, WriterLeavingGivesReadersBackTheirSharedLock)
{
    GFileInStream reader(Path(mPath));
    {
        GFileOutStream writer(Path(mPath), false);
        ChildProcess child(ChildOpens(Open::kReader, mPath));
        EXPECT_FALSE(child.AwaitReady());
    }
    ChildProcess otherReader(ChildOpens(Open::kReader, mPath));
    // After the writer leaves, this process holds a shared lock again: another reader gets in, and
    // a writer does not.
    EXPECT_TRUE(otherReader.AwaitReady());
    ChildProcess otherWriter(ChildOpens(Open::kWriter, mPath));
    EXPECT_FALSE(otherWriter.AwaitReady());
}

TEST_F(FileLockTest, ShortWriteIsReportedNotCounted)
{
    // The file-size limit makes the system write part of the data, then refuse.
    const int code = travok::testing::RunInChild([this] {
        // SIGXFSZ is ignored, so going past the limit makes the write fail with EFBIG instead of
        // ending the child.
        signal(SIGXFSZ, SIG_IGN);
        // With a limit of 10 bytes, 10 of the 16 bytes are written and the rest are refused.
        const rlimit limit{10, 10};
        // Each failing step returns its own code: 10 for setrlimit, 11 for a write counted as
        // complete, 12 for another errno, 13 for a wrong position.
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 10;
        GFileOutStream stream(Path(mPath), true);
        try {
            stream.Write(GBuffer("0123456789abcdef"));
            return 11;  // counted as complete
        } catch (const PUNIXSystemException& exception) {
            if (exception.GetErrorNumber() != EFBIG)
                return 12;
        }
        // The position must stand at the 10 bytes actually written, not at the 16 asked for.
        return stream.GetFile()->GetLogicalPosition() == 10 ? 0 : 13;
    });
    EXPECT_EQ(code, 0);
    // The file holds exactly the first 10 characters.
    EXPECT_EQ(ReadFile(mPath), "0123456789");
}

}  // namespace
