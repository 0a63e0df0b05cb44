#include "helper/app/HelperInstanceLock.h"

#include "testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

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

}  // namespace
