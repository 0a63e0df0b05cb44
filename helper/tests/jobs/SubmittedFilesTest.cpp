#include "helper/jobs/SubmittedFiles.h"
#include "helper/tests/files/FileTestSupport.h"
#include "testing/SmallFileSystem.h"
#include "testing/UnprivilegedUser.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <stdexcept>

using filetests::Folder;
using filetests::MakeFolder;
using filetests::WriteFile;

namespace {

QString ThrownText(const std::function<void()>& inWalk)
{
    try {
        inWalk();
    } catch (const std::runtime_error& failure) {
        return QString::fromStdString(failure.what());
    }
    return QString();
}

// Taken are files and links to files, hidden ones too, in subfolders; left out are links to folders
// (named in a warning each), pipes, links to pipes, links that lead nowhere and the helper's own
// hidden items.
TEST(SubmittedFiles, TakeFilesAndLeaveOutLinksToFoldersAndWhatCouldHoldTheUpload)
{
    Folder folder;
    const QString tree = folder.file("tree");
    MakeFolder(tree + "/sub");
    MakeFolder(folder.file("elsewhere"));
    MakeFolder(tree + "/.~upload-1234");
    WriteFile(tree + "/a.txt", "a");
    WriteFile(tree + "/sub/.hidden", "h");
    WriteFile(folder.file("elsewhere/b.txt"), "b");
    WriteFile(tree + "/.~upload-1234/4711.pdf", "upload");
    WriteFile(tree + "/sub/.~#~a copy", "copy");
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.file("pipe")).constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(tree + "/sub/pipe").constData(), 0600), 0);
    const std::pair<QString, QString> links[] = {{folder.file("elsewhere/b.txt"), tree + "/to-file"},
                                                 {folder.file("elsewhere"), tree + "/sub/to-folder"},
                                                 {folder.file("pipe"), tree + "/to-pipe"},
                                                 {folder.file("nowhere"), tree + "/dangling"}};
    for (const auto& [target, link] : links)
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);

    const QStringList warnings = {"The link " + tree
                                  + "/sub/to-folder is not uploaded: it leads to the folder "
                                  + QFileInfo(folder.file("elsewhere")).canonicalFilePath()
                                  + ", and links to folders are not followed."};
    SubmittedFiles::FolderFiles files = SubmittedFiles::InFolder(tree);
    files.files.sort();
    EXPECT_EQ(files.files, QStringList({tree + "/a.txt", tree + "/sub/.hidden", tree + "/to-file"}));
    EXPECT_EQ(files.warnings, warnings);
    const SubmittedFiles::Measure measure = SubmittedFiles::MeasurePicked(tree);
    EXPECT_EQ(measure.files, 3);
    EXPECT_EQ(measure.size, 3);
    EXPECT_EQ(measure.warnings, warnings);
    for (const char* item : {"a.txt", "sub/.hidden", "to-file"})
        ASSERT_TRUE(QFile::remove(tree + "/" + item));
    EXPECT_TRUE(SubmittedFiles::InFolder(tree).files.isEmpty());
    EXPECT_EQ(SubmittedFiles::MeasurePicked(tree).files, 0) << "the files behind the link were counted";
}

// A picked link to a folder is the pick itself: its files are taken.
TEST(SubmittedFiles, APickedLinkToAFolderIsWalked)
{
    Folder folder;
    MakeFolder(folder.file("elsewhere"));
    WriteFile(folder.file("elsewhere/b.txt"), "bb");
    const QString picked = folder.file("picked");
    ASSERT_EQ(::symlink("elsewhere", QFile::encodeName(picked).constData()), 0);
    const SubmittedFiles::FolderFiles files = SubmittedFiles::InFolder(picked);
    EXPECT_EQ(files.files, QStringList({picked + "/b.txt"}));
    EXPECT_TRUE(files.warnings.isEmpty());
    EXPECT_EQ(SubmittedFiles::MeasurePicked(picked).size, 2);
}

// A picked name that is no text reaches the helper with U+FFFD for its odd bytes: it names no file, and
// the submission fails naming it instead of leaving it out; so does a picked file that went away.
TEST(SubmittedFiles, APickedNameThatIsNoTextOrAPickThatWentAwayFailsTheSubmission)
{
    Folder folder;
    const QString picked = folder.file(QStringLiteral("caf\uFFFD.txt"));
    EXPECT_EQ(ThrownText([&] { SubmittedFiles::IsUploadedFile(picked); }),
              "The file " + picked
                  + " cannot be uploaded: its name is no valid UTF-8 text. Rename it and select it again.");
    const QString missing = folder.file("missing.txt");
    EXPECT_EQ(ThrownText([&] { SubmittedFiles::MeasurePicked(missing); }),
              "Cannot upload " + missing
                  + ": it is not there any more (moved or deleted after it was picked). Select it again.");
}

void BindMount(const QString& inFolder, const QString& inOnto)
{
    ASSERT_EQ(::mount(QFile::encodeName(inFolder).constData(), QFile::encodeName(inOnto).constData(), nullptr,
                      MS_BIND, nullptr),
              0)
        << std::strerror(errno);
}

// Links are not followed, but a folder may be mounted at two places inside the pick, whose files would
// then be sent twice, or inside itself, whose files would never end: the walk fails naming them.
TEST(SubmittedFiles, AFolderMountedTwiceOrInsideItselfFailsTheWalk)
{
    travok::testing::RunOnSmallFileSystem(1 << 20, [](const std::string& inRoot) {
        const QString root = QString::fromStdString(inRoot);
        const QString tree = root + "/tree";
        for (const QString& made : {tree + "/a", tree + "/b", root + "/shared", root + "/other/inside"})
            MakeFolder(made);
        WriteFile(root + "/shared/f.pdf", "f");
        BindMount(root + "/shared", tree + "/a");
        BindMount(root + "/shared", tree + "/b");
        const QString twice =
            tree + "/a and " + tree + "/b are one folder, mounted at both places: it would be sent twice.";
        EXPECT_EQ(ThrownText([&] { SubmittedFiles::InFolder(tree); }).toStdString(), twice.toStdString());
        EXPECT_EQ(ThrownText([&] { SubmittedFiles::MeasurePicked(tree); }).toStdString(),
                  twice.toStdString());

        const QString other = root + "/other";
        BindMount(other, other + "/inside");
        const QString inside =
            "The folder " + other
            + "/inside cannot be uploaded: it is a folder that holds it, mounted inside itself.";
        EXPECT_EQ(ThrownText([&] { SubmittedFiles::InFolder(other); }).toStdString(), inside.toStdString());
        EXPECT_EQ(ThrownText([&] { SubmittedFiles::MeasurePicked(other); }).toStdString(),
                  inside.toStdString());
    });
}

// A subfolder the user may not list fails the walk, naming it: its files are never left out silently.
TEST(SubmittedFiles, AFolderThatCannotBeListedFailsTheWalk)
{
    Folder folder;
    const QString tree = folder.file("tree");
    MakeFolder(tree + "/sub");
    WriteFile(tree + "/a.txt", "a");
    WriteFile(tree + "/sub/b.txt", "b");
    for (const QString& item : {tree, tree + "/sub", tree + "/a.txt", tree + "/sub/b.txt"})
        travok::testing::HandOverToUnprivilegedUser(QFile::encodeName(item).toStdString());
    ASSERT_EQ(::chmod(QFile::encodeName(tree + "/sub").constData(), 0300), 0);
    std::string report;
    const int code = travok::testing::RunAsUnprivilegedUser(
        [&](travok::testing::ChildProcess::Side& ioChild) {
            ioChild.Report(ThrownText([&] { SubmittedFiles::InFolder(tree); }).toStdString() + "\n"
                           + ThrownText([&] { SubmittedFiles::MeasurePicked(tree); }).toStdString());
            return 0;
        },
        &report);
    ::chmod(QFile::encodeName(tree + "/sub").constData(), 0700);
    EXPECT_EQ(code, 0);
    const QString expected =
        "Can't list folder: " + tree + "/sub (Permission denied): it cannot be uploaded.";
    EXPECT_EQ(QString::fromStdString(report), expected + "\n" + expected);
}

}  // namespace
