#include "helper/app/HelperInstanceLock.h"

#include "testing/FuseFileSystems.h"
#include "testing/OtherPidNamespace.h"
#include "testing/TemporaryFolder.h"
#include "testing/UnprivilegedUser.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

namespace {

TEST(HelperInstanceLock, TheLockFileIsAHiddenFileBesideTheDownloadFolder)
{
    EXPECT_EQ(HelperInstanceLock::FileFor(QStringLiteral("/home/u/Documents/VelmoraTravokDocuments")),
              QStringLiteral("/home/u/Documents/.VelmoraTravokDocuments.lock"));
    EXPECT_EQ(HelperInstanceLock::FileFor(QStringLiteral("/home/u/Documents/VelmoraTravokDocuments/")),
              QStringLiteral("/home/u/Documents/.VelmoraTravokDocuments.lock"));
}

// Two starts that know the download folder by different paths (a home reached through a link) take
// the same lock; once its holder lets go, the next start takes it.
TEST(HelperInstanceLock, OneHolderPerFolderWhateverPathLeadsThere)
{
    const travok::testing::TemporaryFolder home("instance-lock");
    const std::string documents = home.Path() + "/Documents";
    std::filesystem::create_directory(documents);
    std::filesystem::create_directory_symlink(documents, home.Path() + "/linked");
    const QString downloads = QString::fromStdString(documents + "/VelmoraTravokDocuments");
    const QString linkedDownloads = QString::fromStdString(home.Path() + "/linked/VelmoraTravokDocuments");
    {
        const HelperInstanceLock first(HelperInstanceLock::FileFor(downloads));
        EXPECT_FALSE(first.IsTakenByAnother());
        EXPECT_TRUE(first.Problem().isEmpty()) << first.Problem().toStdString();

        const HelperInstanceLock second(HelperInstanceLock::FileFor(linkedDownloads));
        EXPECT_TRUE(second.IsTakenByAnother());
        EXPECT_TRUE(second.Problem().isEmpty()) << second.Problem().toStdString();
        EXPECT_EQ(second.RunningHelperLine(),
                  QStringLiteral("Travok_Helper already runs for this user (process %1), not serving yet")
                      .arg(getpid()));
    }
    const HelperInstanceLock next(HelperInstanceLock::FileFor(linkedDownloads));
    EXPECT_FALSE(next.IsTakenByAnother());
    EXPECT_TRUE(next.Problem().isEmpty());
}

// When the documents folder itself is no folder (a file, a link that leads nowhere), the answer says
// so: it is what must be mended, not the lock file.
TEST(HelperInstanceLock, ADocumentsFolderThatIsNoneIsNamedAsTheProblem)
{
    const travok::testing::TemporaryFolder home("instance-lock");
    const std::string file = home.Path() + "/file";
    std::ofstream(file) << "not a folder";
    std::filesystem::create_symlink(home.Path() + "/nowhere", home.Path() + "/dangling");
    for (const auto& [documents, reason] :
         {std::pair<std::string, std::string>{file, "it is no folder"},
          std::pair<std::string, std::string>{home.Path() + "/dangling",
                                              "it is a symbolic link that leads to no folder"}}) {
        const HelperInstanceLock lock(
            HelperInstanceLock::FileFor(QString::fromStdString(documents + "/VelmoraTravokDocuments")));
        EXPECT_FALSE(lock.IsTakenByAnother());
        EXPECT_EQ(lock.Problem().toStdString(),
                  "Travok_Helper does not start: " + documents + ", the folder of its download folder, cannot be "
                  "used (" + reason + "). Nothing there was touched. Make it a folder you may write, then "
                  "start Travok_Helper again.");
    }
    EXPECT_FALSE(std::filesystem::exists(home.Path() + "/nowhere"));
}

// What the start says of a Documents folder it may not write.
std::string UnwritableDocumentsProblem(const std::string& documents)
{
    return "Travok_Helper does not start: " + documents
           + ", the folder of its download folder, cannot be used (it cannot be written: Permission denied). "
             "Nothing there was touched. Make it a folder you may write, then start Travok_Helper again.";
}

// A documents folder the user may not write gets no lock file: the folder is named, not a lock file
// to remove that is not there.
TEST(HelperInstanceLock, ADocumentsFolderThatCannotBeWrittenIsNamedAsTheProblem)
{
    const travok::testing::TemporaryFolder home("instance-lock");
    travok::testing::HandOverToUnprivilegedUser(home.Path());
    const std::string documents = home.Path() + "/Documents";
    std::filesystem::create_directory(documents);
    std::filesystem::permissions(documents,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec
                                     | std::filesystem::perms::others_read
                                     | std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::replace);
    std::string problem;
    const int code = travok::testing::RunAsUnprivilegedUser(
        [&](travok::testing::ChildProcess::Side& side) {
            const HelperInstanceLock lock(
                HelperInstanceLock::FileFor(QString::fromStdString(documents + "/VelmoraTravokDocuments")));
            side.Report(lock.Problem().toStdString());
            return lock.IsTakenByAnother() ? 1 : 0;
        },
        &problem);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(problem, UnwritableDocumentsProblem(documents));
    EXPECT_FALSE(std::filesystem::exists(documents + "/.VelmoraTravokDocuments.lock"));
}

// An earlier start made the lock file, and the folder cannot be written since: the lock file opens,
// but the start could neither clear nor make the download folder there, so the folder is named.
TEST(HelperInstanceLock, ADocumentsFolderThatCannotBeWrittenSinceAnEarlierStartIsNamed)
{
    const travok::testing::TemporaryFolder home("instance-lock");
    travok::testing::HandOverToUnprivilegedUser(home.Path());
    const std::string documents = home.Path() + "/Documents";
    std::string problem;
    const int code = travok::testing::RunAsUnprivilegedUser(
        [&](travok::testing::ChildProcess::Side& side) {
            const QString lockFile =
                HelperInstanceLock::FileFor(QString::fromStdString(documents + "/VelmoraTravokDocuments"));
            if (!HelperInstanceLock(lockFile).Problem().isEmpty())
                return 2;
            std::filesystem::permissions(
                documents, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec,
                std::filesystem::perm_options::replace);
            const HelperInstanceLock lock(lockFile);
            side.Report(lock.Problem().toStdString());
            return lock.IsTakenByAnother() ? 1 : 0;
        },
        &problem);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(problem, UnwritableDocumentsProblem(documents));
}

// Starts for one download folder on a home that two machines share (one folder mounted twice, and a start
// in a PID namespace of its own, which sees neither the other's lock nor its process): the second start
// names the first's helper, on another machine; once that one has ended, the next start may run.
TEST(HelperInstanceLock, OneHolderPerFolderOnAHomeThatTwoMachinesShare)
{
    travok::testing::RunOnFolderMountedTwice([](const std::string& inHere, const std::string& inThere) {
        const QString here =
            HelperInstanceLock::FileFor(QString::fromStdString(inHere + "/VelmoraTravokDocuments"));
        const QString there =
            HelperInstanceLock::FileFor(QString::fromStdString(inThere + "/VelmoraTravokDocuments"));
        const travok::testing::TemporaryFolder said("instance-lock");
        // 0: the start may run; 1: another helper holds the folder, its line written where the test reads it.
        const auto startElsewhere = [&] {
            return travok::testing::RunInOtherPidNamespace([&] {
                const HelperInstanceLock lock(there);
                std::ofstream(said.File("line")) << lock.RunningHelperLine().toStdString();
                return lock.IsTakenByAnother() ? 1 : lock.Problem().isEmpty() ? 0 : 2;
            });
        };
        {
            const HelperInstanceLock first(here);
            ASSERT_FALSE(first.IsTakenByAnother());
            const int second = startElsewhere();
            if (second == travok::testing::kNoPidNamespace)
                GTEST_SKIP() << "this process may not make a PID namespace";
            EXPECT_EQ(second, 1);
            std::ifstream line(said.File("line"));
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(line), {}),
                      "Travok_Helper already runs for this user (process " + std::to_string(getpid())
                          + " on another machine), not serving yet");
        }
        EXPECT_EQ(startElsewhere(), 0);
    });
}

// A helper elsewhere that was killed leaves its line, which it no longer writes again: once the line has
// aged, a start takes the folder.
TEST(HelperInstanceLock, TheLineOfAHelperElsewhereThatEndedLongAgoHoldsNothing)
{
    travok::testing::RunOnFolderMountedTwice([](const std::string& inHere, const std::string&) {
        const std::string file =
            HelperInstanceLock::FileFor(QString::fromStdString(inHere + "/VelmoraTravokDocuments"))
                .toStdString();
        std::ofstream(file) << "4242 127.0.0.1:55150\nanother-boot pid:[1]\n";
        const time_t then = time(nullptr) - HelperInstanceLock::kHeldSeconds - 60;
        const struct timespec aged[2] = {{then, 0}, {then, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), aged, 0), 0);
        const HelperInstanceLock lock(QString::fromStdString(file));
        EXPECT_FALSE(lock.IsTakenByAnother());
        EXPECT_TRUE(lock.Problem().isEmpty()) << lock.Problem().toStdString();
    });
}

}  // namespace
