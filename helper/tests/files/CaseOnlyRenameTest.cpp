#include "helper/files/AppleFiles.h"
#include "helper/tests/files/FileTestSupport.h"
#include "testing/FuseFileSystems.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>

using filetests::CaseName;
using filetests::Names;
using filetests::ReadFile;
using filetests::RecordingHandler;
using filetests::WriteFile;

namespace {

// Renames the item at inFrom to the name inTo in its folder; what it answers, with its error lines.
struct CaseOnlyRename {
    std::string name;
    bool folder;
    std::function<bool(RecordingHandler& ioHandler, const QString& inFrom, const QString& inTo,
                       QString& outError)>
        run;
};

void PrintTo(const CaseOnlyRename& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

class CaseOnlyRenameTest : public ::testing::TestWithParam<CaseOnlyRename> {};

// Where letter case is ignored (exFAT through FUSE, which gives the item another identity under each
// spelling), "photo.JPG" renamed to "photo.jpg" is that one item under its new spelling: it keeps its
// data, nothing else is left, no attempt waits, and the rename answers true.
TEST_P(CaseOnlyRenameTest, KeepsTheItemUnderItsNewSpelling)
{
    const CaseOnlyRename& rename = GetParam();
    travok::testing::RunOnExfatFileSystem([&](const std::string& inMounted) {
        const QString there = QFile::decodeName(inMounted.c_str());
        const QString from = there + (rename.folder ? "/Album.JPG" : "/photo.JPG");
        const QString to = rename.folder ? "album.jpg" : "photo.jpg";
        if (rename.folder) {
            filetests::MakeFolder(from);
            WriteFile(from + "/inside", "kept");
        } else {
            WriteFile(from, "kept");
        }
        RecordingHandler handler;
        QString error;
        EXPECT_TRUE(rename.run(handler, from, to, error)) << error.toStdString();
        EXPECT_EQ(Names(there), QStringList{to});
        EXPECT_EQ(ReadFile(there + "/" + to + (rename.folder ? "/inside" : "")), "kept");
        EXPECT_TRUE(handler.pauses.empty());
        EXPECT_EQ(handler.messages(-2).join('\n').toStdString(), "");
    });
}

// "STRASSE.txt" differs from "Straße.txt" in more than letter case for the file system (exFAT folds one
// character to one): it names the other file "strasse.txt", which a rename to it must never replace.
TEST_P(CaseOnlyRenameTest, NeverTakesTheNameOfAnotherItem)
{
    const CaseOnlyRename& rename = GetParam();
    travok::testing::RunOnExfatFileSystem([&](const std::string& inMounted) {
        const QString there = QFile::decodeName(inMounted.c_str());
        const QString source = rename.folder ? QString::fromUtf8("Straße") : QString::fromUtf8("Straße.txt");
        const QString other = rename.folder ? "strasse" : "strasse.txt";
        const QString kept = there + "/" + source + (rename.folder ? "/inside" : "");
        if (rename.folder)
            filetests::MakeFolder(there + "/" + source);
        WriteFile(kept, "source");
        WriteFile(there + "/" + other, "other");
        RecordingHandler handler;
        QString error;
        EXPECT_FALSE(
            rename.run(handler, there + "/" + source, rename.folder ? "STRASSE" : "STRASSE.txt", error));
        EXPECT_EQ(Names(there), (QStringList{source, other}));
        EXPECT_EQ(ReadFile(kept), "source");
        EXPECT_EQ(ReadFile(there + "/" + other), "other");
    });
}

bool RenameWithTheHandler(RecordingHandler& ioHandler, const QString& inFrom, const QString& inTo, QString&)
{
    return ioHandler.rename(inFrom, QFileInfo(inFrom).absolutePath() + "/" + inTo);
}

bool RenameCopyingAcross(RecordingHandler& ioHandler, const QString& inFrom, const QString& inTo, QString&)
{
    return ioHandler.rename(inFrom, QFileInfo(inFrom).absolutePath() + "/" + inTo, 1, nullptr, true);
}

bool RenameAddingPrefix(RecordingHandler& ioHandler, const QString& inFrom, const QString& inTo, QString&)
{
    return ioHandler.renameAddPrefix(inFrom, inTo);
}

bool MoveWithAppleFiles(RecordingHandler&, const QString& inFrom, const QString& inTo, QString& outError)
{
    return AppleFiles::move(inFrom, QFileInfo(inFrom).absolutePath(), inTo, outError);
}

INSTANTIATE_TEST_SUITE_P(
    Renames, CaseOnlyRenameTest,
    ::testing::Values(CaseOnlyRename{"HandlerRenamesAFile", false, RenameWithTheHandler},
                      CaseOnlyRename{"HandlerRenamesAFolder", true, RenameWithTheHandler},
                      CaseOnlyRename{"HandlerCopyingAcrossRenamesAFile", false, RenameCopyingAcross},
                      CaseOnlyRename{"PrefixRenamesAFile", false, RenameAddingPrefix},
                      CaseOnlyRename{"PrefixRenamesAFolder", true, RenameAddingPrefix},
                      CaseOnlyRename{"AppleFilesMovesAFile", false, MoveWithAppleFiles},
                      CaseOnlyRename{"AppleFilesMovesAFolder", true, MoveWithAppleFiles}),
    CaseName<CaseOnlyRename>);

}  // namespace
