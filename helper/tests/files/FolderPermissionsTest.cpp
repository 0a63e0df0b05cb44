#include "helper/files/AppleFiles.h"
#include "helper/tests/files/FileTestSupport.h"
#include "testing/AccessLists.h"
#include "testing/FuseFileSystems.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <utime.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using filetests::CaseName;
using filetests::Folder;
using filetests::MakeFolder;
using filetests::ReadFile;
using filetests::RecordingHandler;
using filetests::WriteFile;
using travok::testing::AccessListAt;
using travok::testing::AccessListOf;
using travok::testing::kAccessList;
using travok::testing::kDefaultList;

namespace {

// The owner may do everything, user 65534 read and enter, nobody else anything; and new items in it the
// same.
const std::string kPrivateFolderList =
    AccessListOf({{0x01, 7}, {0x02, 5, 65534}, {0x04, 0}, {0x10, 5}, {0x20, 0}});

mode_t ModeOf(const QString& inPath)
{
    struct stat status = {};
    ::stat(QFile::encodeName(inPath).constData(), &status);
    return status.st_mode & 07777;
}

time_t ModifiedOf(const QString& inPath)
{
    struct stat status = {};
    ::stat(QFile::encodeName(inPath).constData(), &status);
    return status.st_mtime;
}

// Copies the folder "private" of one folder to "private" in the other; true when it answers that it did,
// with the lines it logged or left behind.
struct FolderCopy {
    std::string name;
    std::function<bool(const QString& inFrom, const QString& inTo, QStringList& outLines)> run;
};

void PrintTo(const FolderCopy& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

bool CopyWithTheHandler(const QString& inFrom, const QString& inTo, QStringList& outLines)
{
    RecordingHandler handler;
    const bool copied = handler.copy(inFrom + "/private", inTo + "/private");
    outLines = handler.messages(-2);
    return copied;
}

bool CopyEntryByEntry(const QString& inFrom, const QString& inTo, QStringList& outLines)
{
    RecordingHandler handler;
    QString result;
    QString aux;
    const bool copied = handler.copyFolder(inFrom + "/private", inTo + "/private", result, aux, nullptr,
                                           Velmora::FileHandler::FolderCopy::kEntryByEntry);
    outLines = handler.messages(-2);
    return copied;
}

bool CopyWithAppleFiles(const QString& inFrom, const QString& inTo, QStringList& outLines)
{
    QString error;
    const bool copied = AppleFiles::copyFile(inFrom + "/private", inTo, "private", error, &outLines);
    outLines << error;
    return copied;
}

class FolderPermissions : public ::testing::TestWithParam<FolderCopy> {
protected:
    // "private", 0700 and dated 2001, holding the file "report.txt" (0644).
    QString MakePrivateFolder()
    {
        const QString folder = here.file("private");
        MakeFolder(folder);
        WriteFile(folder + "/report.txt", "salary data");
        ::chmod(QFile::encodeName(folder + "/report.txt").constData(), 0644);
        ::chmod(QFile::encodeName(folder).constData(), 0700);
        return folder;
    }

    void Date(const QString& inFolder)
    {
        const struct utimbuf times = {kDate, kDate};
        ASSERT_EQ(::utime(QFile::encodeName(inFolder).constData(), &times), 0);
    }

    static constexpr time_t kDate = 978307200;  // 2001-01-01
    Folder here;
    Folder there;
};

// A copied folder keeps what cp -a keeps of the folder itself, as the folders inside it do: its mode, its
// access lists (the default one for new items too) and its date. Copied open to everyone, a private
// folder would hand its files to anyone.
TEST_P(FolderPermissions, TheCopiedFolderKeepsItsOwnModeListsAndDate)
{
    const QString folder = MakePrivateFolder();
    if (::setxattr(QFile::encodeName(folder).constData(), kAccessList, kPrivateFolderList.data(),
                   kPrivateFolderList.size(), 0)
            != 0
        || ::setxattr(QFile::encodeName(folder).constData(), kDefaultList, kPrivateFolderList.data(),
                      kPrivateFolderList.size(), 0)
               != 0)
        GTEST_SKIP() << "the temporary folder's file system keeps no access lists";
    Date(folder);
    QStringList lines;
    ASSERT_TRUE(GetParam().run(here.path(), there.path(), lines)) << lines.join('\n').toStdString();
    const QString copy = there.file("private");
    EXPECT_EQ(ReadFile(copy + "/report.txt"), "salary data");
    EXPECT_EQ(ModeOf(copy), ModeOf(folder));
    EXPECT_EQ(AccessListAt(QFile::encodeName(copy).toStdString(), kAccessList), kPrivateFolderList);
    EXPECT_EQ(AccessListAt(QFile::encodeName(copy).toStdString(), kDefaultList), kPrivateFolderList);
    EXPECT_EQ(ModifiedOf(copy), kDate);
}

// Where the file system refuses every change of a mode, the copied folder cannot get its mode at the end:
// it stays the user's alone, as it was made, never open to others; the copy says what it did not keep.
TEST_P(FolderPermissions, ACopyOntoAFileSystemThatRefusesModesLeavesThePrivateFolderPrivate)
{
    MakePrivateFolder();
    travok::testing::RunOnChmodRefusingFileSystem([&](const std::string& inMounted) {
        const QString mounted = QFile::decodeName(inMounted.c_str());
        QStringList lines;
        ASSERT_TRUE(GetParam().run(here.path(), mounted, lines)) << lines.join('\n').toStdString();
        EXPECT_EQ(ReadFile(mounted + "/private/report.txt"), "salary data");
        EXPECT_EQ(ModeOf(mounted + "/private") & 077, 0u);
        EXPECT_FALSE(lines.filter(here.file("private") + " did not keep its permissions").isEmpty())
            << lines.join('\n').toStdString();
    });
}

INSTANTIATE_TEST_SUITE_P(Copies, FolderPermissions,
                         ::testing::Values(FolderCopy{"HandlerCopiesTheFolder", CopyWithTheHandler},
                                           FolderCopy{"HandlerCopiesEntryByEntry", CopyEntryByEntry},
                                           FolderCopy{"AppleFilesCopiesTheFolder", CopyWithAppleFiles}),
                         CaseName<FolderCopy>);

}  // namespace
