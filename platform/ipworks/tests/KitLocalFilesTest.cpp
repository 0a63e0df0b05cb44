// The files that downloads grow in: a running download's file stays whoever starts the next one.
#include "platform/ipworks/KitLocalFiles.h"

#include "testing/OtherPidNamespace.h"
#include "testing/TemporaryFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

namespace {

bool IsThere(const std::string& inPath)
{
    struct stat status;
    return ::lstat(inPath.c_str(), &status) == 0;
}

// A download to the same name in another PID namespace: it sees none of this process's ids, so the id in
// the name of a running download's file says nothing to it; the file's lock does. Answers its exit code.
int DownloadInOtherPidNamespace(const std::string& inTarget)
{
    return travok::testing::RunInOtherPidNamespace([&] {
        std::string path;
        const int file = IPWorksKit::CreateFileBeside(inTarget, path);
        if (file < 0)
            return 1;
        ::close(file);
        ::unlink(path.c_str());
        return 0;
    });
}

// A download running here keeps its file while one to the same name starts elsewhere; once it has ended
// without finishing, its file is a leftover that the next download removes.
TEST(KitLocalFiles, ARunningDownloadsFileStaysWhenOneInAnotherPidNamespaceStarts)
{
    travok::testing::TemporaryFolder folder;
    const std::string target = folder.File("t.bin");
    std::string running;
    const int file = IPWorksKit::CreateFileBeside(target, running);
    ASSERT_GE(file, 0);
    const int started = DownloadInOtherPidNamespace(target);
    if (started == travok::testing::kNoPidNamespace)
        GTEST_SKIP() << "this process may not make a PID namespace";
    EXPECT_EQ(started, 0);
    EXPECT_TRUE(IsThere(running));

    ::close(file);
    EXPECT_EQ(DownloadInOtherPidNamespace(target), 0);
    EXPECT_FALSE(IsThere(running));
}

}  // namespace
