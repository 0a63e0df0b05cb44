#include "foundation/core/GErrorIDs.h"
#include "foundation/core/GException.h"
#include "foundation/core/GPathName.h"
#include "foundation/services/GLockFileLocker.h"
#include "foundation/services/PMacLockFileImp.h"
#include "foundation/tests/TestFiles.h"
#include "foundation/tests/services/PrefFileSupport.h"
#include "testing/ChildProcess.h"
#include "testing/TemporaryFolder.h"

#include <gtest/gtest.h>

using foundationtest::ReadFile;
using foundationtest::WriteFile;

namespace {

using travok::testing::ChildProcess;
using travok::testing::TemporaryFolder;

constexpr int kShared = 1;
constexpr int kExclusive = 2;

// A child that holds the lock file in the given mode until the parent lets it go on.
ChildProcess::Body HoldsLock(const GPathName& inPath, int inMode)
{
    return [inPath, inMode](ChildProcess::Side& ioChild) {
        GLockFile lock(inPath);
        if (!lock.Lock(inMode))
            return 1;
        ioChild.ReadyAndWait();
        return 0;
    };
}

class LockFiles : public testing::Test {
protected:
    GPathName Path() const { return GPathName(mFile.c_str()); }

    TemporaryFolder mFolder;
    std::string mFile = mFolder.File("Store.uprefslock");
};

TEST_F(LockFiles, LockingCreatesTheFileEmpty)
{
    GLockFile lock(Path());
    EXPECT_TRUE(lock.Lock(kExclusive));
    EXPECT_TRUE(FileExists(mFile));
    EXPECT_EQ(ReadFile(mFile), "");
}

TEST_F(LockFiles, HeldLockIsNeitherRepeatedNorConverted)
{
    PMacLockFileImp lock(Path());
    ASSERT_TRUE(lock.Lock(kShared));
    EXPECT_FALSE(lock.Lock(kExclusive));
    EXPECT_TRUE(lock.IsLockedAs(kShared));
    EXPECT_FALSE(lock.Lock(kShared));
    lock.Unlock();
    EXPECT_TRUE(lock.IsLockedAs(0));
    EXPECT_FALSE(lock.Lock(3));
}

// The answer is whether the object now stands in the asked mode; other modes take no lock.
TEST_F(LockFiles, LockAnswersWhetherTheAskedModeIsHeld)
{
    const struct {
        int mode;
        bool answer;
    } cases[] = {{0, true}, {kShared, true}, {kExclusive, true}, {3, false}, {-1, false}};
    for (const auto& c : cases) {
        PMacLockFileImp lock(Path());
        EXPECT_EQ(lock.Lock(c.mode), c.answer) << c.mode;
        EXPECT_TRUE(lock.IsLockedAs(c.answer ? c.mode : 0)) << c.mode;
        EXPECT_TRUE(FileExists(mFile)) << c.mode;
    }
}

TEST_F(LockFiles, ReadersShareAndAWriterExcludesWithinOneProcess)
{
    GLockFile first(Path());
    GLockFile second(first);
    GLockFile writer(Path());
    EXPECT_TRUE(first.Lock(kShared));
    EXPECT_TRUE(second.Lock(kShared));
    EXPECT_FALSE(writer.Lock(kExclusive));
    first.Unlock();
    second.Unlock();
    EXPECT_TRUE(writer.Lock(kExclusive));
    EXPECT_TRUE(writer.IsLockedAs(kShared));
    EXPECT_FALSE(first.Lock(kShared));
}

TEST_F(LockFiles, DeleteRefusesAHeldLock)
{
    GLockFile lock(Path());
    ASSERT_TRUE(lock.Lock(kShared));
    try {
        lock.Delete();
        FAIL() << "deleted a held lock file";
    } catch (const GException& e) {
        EXPECT_EQ(e.GetID(), GErrorID::kLockFileInUse);
    }
    EXPECT_TRUE(FileExists(mFile));
    lock.Unlock();
    lock.Delete();
    EXPECT_FALSE(FileExists(mFile));
}

TEST_F(LockFiles, GuardReleasesButKeepsTheFile)
{
    {
        GLockFileLocker guard(Path(), kExclusive, false);
        EXPECT_TRUE(guard.IsLocked());
        GLockFileLocker other(Path(), kShared, false);
        EXPECT_FALSE(other.IsLocked());
    }
    EXPECT_TRUE(FileExists(mFile));
    GLockFileLocker again(Path(), kExclusive, false);
    EXPECT_TRUE(again.IsLocked());
}

TEST_F(LockFiles, TwoProcessesShareAndAWaitingWriterGetsInAfterThem)
{
    GPathName path = Path();
    ChildProcess reader(HoldsLock(path, kShared));
    ASSERT_TRUE(reader.Started());
    ASSERT_TRUE(reader.AwaitReady());

    GLockFileLocker sharing(path, kShared, false);
    EXPECT_TRUE(sharing.IsLocked());
    sharing.Unlock();
    GLockFileLocker refused(path, kExclusive, false);
    EXPECT_FALSE(refused.IsLocked());

    reader.Go();
    GLockFileLocker waiting(path, kExclusive, true);
    EXPECT_TRUE(waiting.IsLocked());
    EXPECT_EQ(reader.Wait(), 0);
}

TEST_F(LockFiles, WaitingGivesUpAfterItsLimit)
{
    GPathName path = Path();
    ChildProcess holder(HoldsLock(path, kExclusive));
    ASSERT_TRUE(holder.AwaitReady());
    try {
        GLockFileLocker waiting(path, kShared, true, 300);
        FAIL() << "waited past the limit";
    } catch (const GException& e) {
        EXPECT_EQ(e.GetID(), GErrorID::kCouldNotLock);
    }
    EXPECT_EQ(holder.Wait(), 0);
}

TEST_F(LockFiles, MissingFoldersAreCreated)
{
    std::string nested = mFolder.File("a/b/x.lock");
    GLockFile lock(GPathName(nested.c_str()));
    EXPECT_TRUE(lock.Lock(kShared));
    EXPECT_TRUE(FileExists(nested));
}

TEST_F(LockFiles, LockFilesThatCannotBeMadeThrow)
{
    WriteFile(mFolder.File("plain"), "");
    for (const std::string& path : {mFolder.File("plain/x.lock"), std::string("relative.lock")}) {
        SCOPED_TRACE(path);
        GLockFile lock(GPathName(path.c_str()));
        EXPECT_THROW(lock.Lock(kShared), GException);
        EXPECT_FALSE(lock.IsLockedAs(kShared));
    }
    EXPECT_FALSE(FileExists("relative.lock"));
}

}  // namespace
