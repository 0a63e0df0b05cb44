#include "helper/files/AppleFiles.h"
#include "helper/tests/files/FileTestSupport.h"
#include "testing/FuseFileSystems.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>

using filetests::CaseName;
using filetests::Folder;
using filetests::Names;
using filetests::ReadFile;
using filetests::RecordingHandler;
using filetests::WriteFile;

namespace {

// Copies or moves the item "item" of one folder to "item" in the other; true when it answers that it did,
// with the lines it logged or left behind.
struct RefusedModeTransfer {
    std::string name;
    bool folder;  // the item is a folder holding "inner", else a file
    bool move;
    std::function<bool(const QString& inFrom, const QString& inTo, QStringList& outLines)> run;
};

void PrintTo(const RefusedModeTransfer& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

class ChmodRefusingFileSystem : public ::testing::TestWithParam<RefusedModeTransfer> {};

// Where the file system refuses every change of a mode, a copy or move whose data arrived still stands:
// it answers true, puts the item whole under its name, leaves no hidden part and says that the copy did
// not keep its permissions; a move leaves nothing at the source.
TEST_P(ChmodRefusingFileSystem, CopiesAndMovesTheDataAndSayWhatWasNotKept)
{
    Folder here;
    const QString item = here.file("item");
    if (GetParam().folder) {
        filetests::MakeFolder(item);
        WriteFile(item + "/inner", "inner data");
        QFile::setPermissions(item + "/inner", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    } else {
        WriteFile(item, "file data");
        QFile::setPermissions(item, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    }
    travok::testing::RunOnChmodRefusingFileSystem([&](const std::string& inMounted) {
        const QString there = QFile::decodeName(inMounted.c_str());
        // A copy of a file replaces one that stands there; a move never replaces.
        if (!GetParam().folder && !GetParam().move)
            WriteFile(there + "/item", "old");
        QStringList lines;
        EXPECT_TRUE(GetParam().run(here.path(), there, lines)) << lines.join('\n').toStdString();
        EXPECT_EQ(Names(there), QStringList{"item"});
        EXPECT_EQ(ReadFile(there + (GetParam().folder ? "/item/inner" : "/item")),
                  GetParam().folder ? "inner data" : "file data");
        EXPECT_TRUE(lines.join('\n').contains("did not keep its permissions"))
            << lines.join('\n').toStdString();
    });
    EXPECT_EQ(Names(here.path()), GetParam().move ? QStringList() : QStringList{"item"});
}

bool CopyOntoRefusedModesWithTheHandler(const QString& inFrom, const QString& inTo, QStringList& outLines)
{
    RecordingHandler handler;
    const bool copied = handler.copy(inFrom + "/item", inTo + "/item");
    outLines = handler.messages(-2) + handler.messages(-1);
    return copied;
}

bool MoveOntoRefusedModesWithTheHandler(const QString& inFrom, const QString& inTo, QStringList& outLines)
{
    RecordingHandler handler;
    const bool moved = handler.rename(inFrom + "/item", inTo + "/item", 1, nullptr, true);
    outLines = handler.messages(-2) + handler.messages(-1);
    return moved;
}

bool CopyOntoRefusedModesWithAppleFiles(const QString& inFrom, const QString& inTo, QStringList& outLines)
{
    QString error;
    const bool copied = AppleFiles::copyFile(inFrom + "/item", inTo, "item", error, &outLines);
    outLines << error;
    return copied;
}

bool MoveOntoRefusedModesWithAppleFiles(const QString& inFrom, const QString& inTo, QStringList& outLines)
{
    QString error;
    const bool moved = AppleFiles::move(inFrom + "/item", inTo, "item", error, &outLines);
    outLines << error;
    return moved;
}

INSTANTIATE_TEST_SUITE_P(
    Transfers, ChmodRefusingFileSystem,
    ::testing::Values(
        RefusedModeTransfer{"HandlerCopiesAFile", false, false, CopyOntoRefusedModesWithTheHandler},
        RefusedModeTransfer{"HandlerCopiesAFolder", true, false, CopyOntoRefusedModesWithTheHandler},
        RefusedModeTransfer{"HandlerMovesAFile", false, true, MoveOntoRefusedModesWithTheHandler},
        RefusedModeTransfer{"HandlerMovesAFolder", true, true, MoveOntoRefusedModesWithTheHandler},
        RefusedModeTransfer{"AppleFilesCopiesAFile", false, false, CopyOntoRefusedModesWithAppleFiles},
        RefusedModeTransfer{"AppleFilesCopiesAFolder", true, false, CopyOntoRefusedModesWithAppleFiles},
        RefusedModeTransfer{"AppleFilesMovesAFile", false, true, MoveOntoRefusedModesWithAppleFiles},
        RefusedModeTransfer{"AppleFilesMovesAFolder", true, true, MoveOntoRefusedModesWithAppleFiles}),
    CaseName<RefusedModeTransfer>);

}  // namespace
