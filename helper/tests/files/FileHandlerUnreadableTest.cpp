#include "helper/tests/files/FileTestSupport.h"
#include "testing/UnprivilegedUser.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <functional>

using filetests::AcrossFileSystems;
using filetests::Folder;
using filetests::MakeFolder;
using filetests::ReadFile;
using filetests::RecordingHandler;
using filetests::WriteFile;
using travok::testing::HandOverToUnprivilegedUser;
using travok::testing::RunAsUnprivilegedUser;

namespace {

// What a walk of the handler over "tree" answers; true when it answered a failure.
using Walk = std::function<bool(RecordingHandler& ioHandler, const QString& inTree, const QString& inThere)>;

struct UnreadableCase {
    const char* walkName;
    Walk walk;
    mode_t mode;  // of tree/sub
};

void PrintTo(const UnreadableCase& inCase, std::ostream* outStream)
{
    *outStream << inCase.walkName;
}

std::string UnreadableCaseName(const ::testing::TestParamInfo<UnreadableCase>& inInfo)
{
    char mode[8];
    std::snprintf(mode, sizeof(mode), "%03o", unsigned(inInfo.param.mode));
    return std::string(inInfo.param.walkName) + "Mode" + mode;
}

class FileHandlerUnreadableFolder : public AcrossFileSystems<::testing::TestWithParam<UnreadableCase>> {};

void HandOver(const QString& inPath)
{
    HandOverToUnprivilegedUser(QFile::encodeName(inPath).toStdString());
}

// A subfolder the user may not list (or may list but not search) is no empty folder: the walk fails
// with an error naming it, and a move leaves every file at the source. (The tree lies in a folder of the
// user's, from which a move may remove it.)
TEST_P(FileHandlerUnreadableFolder, FailsTheWalkNamingTheFolder)
{
    const UnreadableCase& c = GetParam();
    const QString tree = here.file("mine/tree");
    MakeFolder(tree + "/sub");
    WriteFile(tree + "/a.txt", "a");
    WriteFile(tree + "/sub/precious.txt", "precious");
    for (const QString& item :
         {here.file("mine"), tree, tree + "/sub", tree + "/a.txt", tree + "/sub/precious.txt", there->path()})
        HandOver(item);
    ASSERT_EQ(::chmod(QFile::encodeName(tree + "/sub").constData(), c.mode), 0);

    std::string report;
    const int code = RunAsUnprivilegedUser(
        [&](travok::testing::ChildProcess::Side& ioChild) {
            RecordingHandler handler;
            const bool failed = c.walk(handler, tree, there->path());
            ioChild.Report(handler.messages(-2).join('\n').toStdString());
            return failed ? 0 : 1;
        },
        &report);
    ::chmod(QFile::encodeName(tree + "/sub").constData(), 0700);
    EXPECT_EQ(code, 0) << "the walk passed the unreadable folder; errors: " << report;
    EXPECT_NE(report.find((tree + "/sub").toStdString()), std::string::npos) << report;
    EXPECT_EQ(ReadFile(tree + "/sub/precious.txt"), "precious");
    EXPECT_EQ(ReadFile(tree + "/a.txt"), "a");
}

const std::pair<const char*, Walk> kWalks[] = {
    {"Copy", [](RecordingHandler& ioHandler, const QString& inTree,
                const QString& inThere) { return !ioHandler.copy(inTree, inThere + "/tree"); }},
    {"MoveByCopying",
     [](RecordingHandler& ioHandler, const QString& inTree, const QString& inThere) {
         return !ioHandler.rename(inTree, inThere + "/tree", 1, nullptr, true);
     }},
    {"Move",
     [](RecordingHandler& ioHandler, const QString& inTree, const QString& inThere) {
         return !ioHandler.rename(inTree, inThere + "/tree", 1, nullptr, false);
     }},
    {"Size", [](RecordingHandler& ioHandler, const QString& inTree,
                const QString&) { return ioHandler.sizeWithResourceFork(inTree) == 0; }},
    {"CountFiles", [](RecordingHandler& ioHandler, const QString& inTree,
                      const QString&) { return ioHandler.countFiles(inTree) == 0; }},
    {"CountItems", [](RecordingHandler& ioHandler, const QString& inTree,
                      const QString&) { return ioHandler.countItems(inTree) == 0; }},
    {"ListEntries",
     [](RecordingHandler& ioHandler, const QString& inTree, const QString&) {
         return ioHandler.listEntries(inTree, true, true, false).isEmpty();
     }},
};

std::vector<UnreadableCase> Cases()
{
    std::vector<UnreadableCase> cases;
    for (const auto& [name, walk] : kWalks)
        for (mode_t mode : {0300, 0100, 0000, 0400})
            cases.push_back({name, walk, mode});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Walks, FileHandlerUnreadableFolder, ::testing::ValuesIn(Cases()),
                         UnreadableCaseName);

// A removal is asked to take the whole tree: a subfolder its owner may not list or enter is opened for
// it, and nothing stays behind, not even under a hidden name.
TEST(FileHandlerUnreadableFolderRemoval, TakesTheWholeTree)
{
    for (const mode_t mode : {0300, 0100, 0000}) {
        SCOPED_TRACE(mode);
        Folder here;
        const QString tree = here.file("tree");
        MakeFolder(tree + "/sub");
        WriteFile(tree + "/sub/precious.txt", "precious");
        for (const QString& item : {here.path(), tree, tree + "/sub", tree + "/sub/precious.txt"})
            HandOver(item);
        ASSERT_EQ(::chmod(QFile::encodeName(tree + "/sub").constData(), mode), 0);
        std::string report;
        const int code = RunAsUnprivilegedUser(
            [&](travok::testing::ChildProcess::Side& ioChild) {
                RecordingHandler handler;
                const bool removed = handler.remove(tree);
                ioChild.Report(handler.messages(-2).join('\n').toStdString());
                return removed ? 0 : 1;
            },
            &report);
        EXPECT_EQ(code, 0) << report;
        EXPECT_TRUE(report.empty()) << report;
        EXPECT_EQ(filetests::Names(here.path()), QStringList());
    }
}

// A file whose lock the user may not read is no unlocked file: the answer is false with a line naming
// it, never an exception out of the query.
TEST(FileHandlerUnreadableFile, IsNoUnlockedFile)
{
    Folder here;
    const QString tree = here.file("tree");
    MakeFolder(tree);
    WriteFile(tree + "/a.txt", "a");
    WriteFile(tree + "/closed.txt", "closed");
    for (const QString& item : {tree, tree + "/a.txt", tree + "/closed.txt"})
        HandOver(item);
    ASSERT_EQ(::chmod(QFile::encodeName(tree + "/closed.txt").constData(), 0000), 0);
    std::string report;
    const int code = RunAsUnprivilegedUser(
        [&](travok::testing::ChildProcess::Side& ioChild) {
            RecordingHandler handler;
            bool none = true;
            try {
                none = handler.hasNoLockedFiles(tree);
            } catch (...) {
                ioChild.Report("an exception escaped");
                return 2;
            }
            ioChild.Report(handler.messages(-2).join('\n').toStdString());
            return none ? 1 : 0;
        },
        &report);
    EXPECT_EQ(code, 0) << report;
    EXPECT_NE(report.find((tree + "/closed.txt").toStdString()), std::string::npos) << report;
}

// A folder of root's that the user may neither list nor change stays where it is, and a removal that
// had to leave it says so: it answers false. When nothing could go the folder keeps its name; the
// user's own items go all the same.
struct StuckRemoval {
    const char* name;
    bool withOwnFile;  // tree/mine.txt beside root's folder
    std::function<bool(RecordingHandler& ioHandler, const QString& inTree)> remove;
    bool treeKeepsItsName;
};

void PrintTo(const StuckRemoval& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

class FileHandlerStuckRemoval : public ::testing::TestWithParam<StuckRemoval> {};

TEST_P(FileHandlerStuckRemoval, AnswersFalse)
{
    const StuckRemoval& c = GetParam();
    Folder here;
    const QString tree = here.file("tree");
    MakeFolder(tree + "/roots");
    WriteFile(tree + "/roots/secret", "root's");
    ASSERT_EQ(::chmod(QFile::encodeName(tree + "/roots").constData(), 0700), 0);
    if (c.withOwnFile) {
        WriteFile(tree + "/mine.txt", "mine");
        HandOver(tree + "/mine.txt");
    }
    HandOver(here.path());
    HandOver(tree);

    std::string report;
    const int code = RunAsUnprivilegedUser(
        [&](travok::testing::ChildProcess::Side& ioChild) {
            RecordingHandler handler;
            const bool removed = c.remove(handler, tree);
            ioChild.Report(handler.messages(-2).join('\n').toStdString());
            return removed ? 0 : 1;
        },
        &report);
    EXPECT_EQ(code, 1) << "the removal answered true; errors: " << report;
    EXPECT_NE(report.find("/roots"), std::string::npos) << report;
    EXPECT_FALSE(QFileInfo::exists(tree + "/mine.txt"));
    const QStringList left = filetests::Names(here.path());
    ASSERT_EQ(left.size(), 1) << left.join(' ').toStdString();
    EXPECT_EQ(left.first() == "tree", c.treeKeepsItsName) << left.first().toStdString();
    EXPECT_EQ(ReadFile(here.file(left.first()) + "/roots/secret"), "root's");
}

INSTANTIATE_TEST_SUITE_P(
    Removals, FileHandlerStuckRemoval,
    ::testing::Values(StuckRemoval{"RemoveOfNothingElse", false,
                                   [](RecordingHandler& ioHandler, const QString& inTree) {
                                       return ioHandler.remove(inTree);
                                   },
                                   true},
                      StuckRemoval{"RemoveWithAFileOfTheUsers", true,
                                   [](RecordingHandler& ioHandler, const QString& inTree) {
                                       return ioHandler.remove(inTree);
                                   },
                                   false},
                      StuckRemoval{"CleanupWithAFileOfTheUsers", true,
                                   [](RecordingHandler& ioHandler, const QString& inTree) {
                                       return ioHandler.cleanupFolder(inTree);
                                   },
                                   true}),
    filetests::CaseName<StuckRemoval>);

}  // namespace
