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

// Copies or moves the folder "tree" of one folder into the other as "tree"; true when it answers that it
// did, with what it logged or answered as the error.
struct CaseFoldedTransfer {
    std::string name;
    bool move;
    std::function<bool(const QString& inFrom, const QString& inTo, QString& outErrors)> run;
};

void PrintTo(const CaseFoldedTransfer& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

class CaseInsensitiveFileSystem : public ::testing::TestWithParam<CaseFoldedTransfer> {};

// "Report.txt" and "report.txt" would land on one file where letter case is ignored: the copy or move is
// refused naming the two and the folder as it would have been named (never the hidden part that the copy
// grew in, which is gone), leaves nothing under the folder's name nor a hidden part, and the source stays.
TEST_P(CaseInsensitiveFileSystem, RefusesTwoNamesThatDifferInLetterCaseOnly)
{
    Folder here;
    const QString tree = here.file("tree");
    filetests::MakeFolder(tree);
    WriteFile(tree + "/Report.txt", "upper");
    WriteFile(tree + "/report.txt", "lower");
    travok::testing::RunOnExfatFileSystem([&](const std::string& inMounted) {
        const QString there = QFile::decodeName(inMounted.c_str());
        QString errors;
        EXPECT_FALSE(GetParam().run(here.path(), there, errors));
        EXPECT_TRUE(errors.contains("Report.txt") && errors.contains("report.txt")
                    && errors.contains("takes their names for one"))
            << errors.toStdString();
        for (const QString& refusal : errors.split('\n').filter("takes their names for one")) {
            EXPECT_TRUE(refusal.contains("into \"" + there + "/tree\"")) << refusal.toStdString();
            for (const char* hidden : {".copying-", ".moving-", ".~#~"})
                EXPECT_FALSE(refusal.contains(hidden)) << refusal.toStdString();
        }
        EXPECT_EQ(Names(there), QStringList());
    });
    EXPECT_EQ(ReadFile(tree + "/Report.txt"), "upper");
    EXPECT_EQ(ReadFile(tree + "/report.txt"), "lower");
}

bool CopyCaseFoldedWithTheHandler(const QString& inFrom, const QString& inTo, QString& outErrors)
{
    RecordingHandler handler;
    const bool copied = handler.copy(inFrom + "/tree", inTo + "/tree");
    outErrors = handler.messages(-2).join('\n');
    return copied;
}

bool CopyCaseFoldedEntryByEntry(const QString& inFrom, const QString& inTo, QString& outErrors)
{
    RecordingHandler handler;
    QString result;
    QString aux;
    const bool copied = handler.copyFolder(inFrom + "/tree", inTo + "/tree", result, aux, nullptr,
                                           Velmora::FileHandler::FolderCopy::kEntryByEntry);
    outErrors = handler.messages(-2).join('\n');
    return copied;
}

bool MoveCaseFoldedWithTheHandler(const QString& inFrom, const QString& inTo, QString& outErrors)
{
    RecordingHandler handler;
    const bool moved = handler.rename(inFrom + "/tree", inTo + "/tree", 1, nullptr, true);
    outErrors = handler.messages(-2).join('\n');
    return moved;
}

bool CopyCaseFoldedWithAppleFiles(const QString& inFrom, const QString& inTo, QString& outErrors)
{
    return AppleFiles::copyFile(inFrom + "/tree", inTo, "tree", outErrors);
}

bool MoveCaseFoldedWithAppleFiles(const QString& inFrom, const QString& inTo, QString& outErrors)
{
    return AppleFiles::move(inFrom + "/tree", inTo, "tree", outErrors);
}

INSTANTIATE_TEST_SUITE_P(
    Transfers, CaseInsensitiveFileSystem,
    ::testing::Values(CaseFoldedTransfer{"HandlerCopiesTheFolder", false, CopyCaseFoldedWithTheHandler},
                      CaseFoldedTransfer{"HandlerCopiesEntryByEntry", false, CopyCaseFoldedEntryByEntry},
                      CaseFoldedTransfer{"HandlerMovesTheFolder", true, MoveCaseFoldedWithTheHandler},
                      CaseFoldedTransfer{"AppleFilesCopiesTheFolder", false, CopyCaseFoldedWithAppleFiles},
                      CaseFoldedTransfer{"AppleFilesMovesTheFolder", true, MoveCaseFoldedWithAppleFiles}),
    CaseName<CaseFoldedTransfer>);

}  // namespace
