#include "helper/jobs/SubmittedFiles.h"
#include "helper/tests/files/FileTestSupport.h"
#include "testing/UnprivilegedUser.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Taken are files and links to files, hidden ones too, in subfolders and in folders that links lead
// to; left out are pipes, links to pipes, links that lead nowhere and the helper's own hidden items.
TEST(SubmittedFiles, TakeWhatLinksLeadToAndLeaveOutWhatCouldHoldTheUpload)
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
                                                 {folder.file("elsewhere"), tree + "/to-folder"},
                                                 {folder.file("pipe"), tree + "/to-pipe"},
                                                 {folder.file("nowhere"), tree + "/dangling"}};
    for (const auto& [target, link] : links)
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);

    QStringList files = SubmittedFiles::InFolder(tree);
    files.sort();
    EXPECT_EQ(files, QStringList({tree + "/a.txt", tree + "/sub/.hidden", tree + "/to-file",
                                  tree + "/to-folder/b.txt"}));
    const SubmittedFiles::Measure measure = SubmittedFiles::MeasurePicked(tree);
    EXPECT_EQ(measure.files, 4);
    EXPECT_EQ(measure.size, 4);
    for (const char* item : {"a.txt", "sub/.hidden", "to-file"})
        ASSERT_TRUE(QFile::remove(tree + "/" + item));
    ASSERT_TRUE(QFile::remove(folder.file("elsewhere/b.txt")));
    EXPECT_TRUE(SubmittedFiles::InFolder(tree).isEmpty());
    EXPECT_EQ(SubmittedFiles::MeasurePicked(tree).files, 0);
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

// Links that lead to one folder would send its files once per way to it: nested links to shared
// folders, two on each level, double them on each. The walk fails at the second way instead, naming
// both (in the order of their names, whichever the folder lists first).
TEST(SubmittedFiles, AFolderReachedTwiceFailsTheWalkNamingBothWays)
{
    Folder folder;
    const QString tree = folder.file("tree");
    MakeFolder(tree);
    constexpr int kLevels = 12;
    for (int level = 0; level <= kLevels; ++level) {
        const QString shared = folder.file(QString("L%1").arg(level));
        MakeFolder(shared);
        WriteFile(shared + "/f.pdf", "f");
        if (level == kLevels)
            continue;
        for (const char* link : {"/a", "/b"})
            ASSERT_EQ(::symlink(QFile::encodeName(folder.file(QString("L%1").arg(level + 1))).constData(),
                                QFile::encodeName(shared + link).constData()),
                      0);
    }
    ASSERT_EQ(::symlink(QFile::encodeName(folder.file("L0")).constData(),
                        QFile::encodeName(tree + "/shared").constData()),
              0);
    const QString expected = tree + "/shared/a and " + tree + "/shared/b lead to one folder, "
                             + QFileInfo(folder.file("L1")).canonicalFilePath()
                             + ": it would be sent twice. Remove one of the links and select again.";
    EXPECT_EQ(ThrownText([&] { SubmittedFiles::InFolder(tree); }), expected);
    EXPECT_EQ(ThrownText([&] { SubmittedFiles::MeasurePicked(tree); }), expected);

    // A link beside the folder it leads to is a second way as well.
    const QString beside = folder.file("beside");
    MakeFolder(beside + "/v2");
    WriteFile(beside + "/v2/f.pdf", "f");
    ASSERT_EQ(::symlink("v2", QFile::encodeName(beside + "/latest").constData()), 0);
    EXPECT_EQ(ThrownText([&] { SubmittedFiles::MeasurePicked(beside); }),
              beside + "/latest and " + beside + "/v2 lead to one folder, "
                  + QFileInfo(beside + "/v2").canonicalFilePath()
                  + ": it would be sent twice. Remove one of the links and select again.");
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
