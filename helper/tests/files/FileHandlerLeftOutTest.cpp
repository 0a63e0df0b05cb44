/*
 * Moves or copies a tree holding two named pipes onto another file system in four ways: copy,
 * entry-by-entry folder copy, move by copying, and plain move. Each way checks that every pipe is
 * reported and left out. The transfer runs in a child process under an alarm, so an open that
 * blocks on a pipe ends the child instead of hanging the test. The child sends its error lines
 * back, and the parent checks the target tree, what stays at the source, and that no hidden
 * ".copying-" item is left.
 */
#include "helper/tests/files/FileTestSupport.h"
#include "testing/ChildProcess.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

using filetests::AcrossFileSystems;
using filetests::CaseName;
using filetests::MakeFolder;
using filetests::Names;
using filetests::ReadFile;
using filetests::RecordingHandler;
using filetests::WriteFile;

namespace {

// kMove and kMoveByCopying both call rename and differ only in its last argument.
enum class Transfer { kCopy, kCopyEntryByEntry, kMoveByCopying, kMove };

struct LeftOutCase {
    const char* name;
    Transfer transfer;
};

void PrintTo(const LeftOutCase& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

class FileHandlerLeftOut : public AcrossFileSystems<::testing::TestWithParam<LeftOutCase>> {};

// A pipe in a folder is never opened (reading it would wait for a writer for ever): the copy leaves it
// out with an error line, and a move leaves it, in its folder, at the source.
TEST_P(FileHandlerLeftOut, PipesAreLeftOutWithAnErrorLine)
{
    const LeftOutCase& c = GetParam();
    const QString tree = here.file("tree");
    MakeFolder(tree + "/sub");
    WriteFile(tree + "/a.txt", "a");
    WriteFile(tree + "/sub/b.txt", "b");
    ASSERT_EQ(::mkfifo(QFile::encodeName(tree + "/sub/pipe").constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(tree + "/pipe").constData(), 0600), 0);
    const QString target = there->file("tree");

    travok::testing::ChildProcess child([&](travok::testing::ChildProcess::Side& ioChild) {
        ::alarm(10);
        RecordingHandler handler;
        QString result;
        QString aux;
        bool done;
        if (c.transfer == Transfer::kCopy)
            done = handler.copy(tree, target);
        else if (c.transfer == Transfer::kCopyEntryByEntry)
            done = handler.copyFolder(tree, target, result, aux, nullptr,
                                      Velmora::FileHandler::FolderCopy::kEntryByEntry);
        else
            done = handler.rename(tree, target, 1, nullptr, c.transfer == Transfer::kMoveByCopying);
        ioChild.Report(handler.messages(-2).join('\n').toStdString());
        // The exit code carries the handler's success. The parent expects 0, so leaving pipes out
        // must still count as a successful transfer.
        return done ? 0 : 1;
    });
    EXPECT_EQ(child.Wait(), 0) << child.Report();
    const QString errors = QString::fromStdString(child.Report());
    for (const QString& pipe : {tree + "/pipe", tree + "/sub/pipe"})
        EXPECT_TRUE(errors.contains("Not copied: " + pipe + " is a pipe")) << errors.toStdString();
    EXPECT_EQ(ReadFile(target + "/a.txt"), "a");
    EXPECT_EQ(Names(target), QStringList({"a.txt", "sub"}));
    EXPECT_EQ(Names(target + "/sub"), QStringList({"b.txt"}));
    // Nothing named like a partial copy may remain beside the target on the other file system.
    EXPECT_TRUE(Names(there->path()).filter(".copying-").isEmpty());
    if (c.transfer == Transfer::kCopy || c.transfer == Transfer::kCopyEntryByEntry) {
        EXPECT_EQ(Names(tree), QStringList({"a.txt", "pipe", "sub"}));
    } else {
        EXPECT_TRUE(errors.contains("Remained at the source: " + tree + "/sub/pipe")) << errors.toStdString();
        EXPECT_EQ(Names(tree), QStringList({"pipe", "sub"}));
        EXPECT_EQ(Names(tree + "/sub"), QStringList({"pipe"}));
    }
}

INSTANTIATE_TEST_SUITE_P(Transfers, FileHandlerLeftOut,
                         ::testing::Values(LeftOutCase{"Copy", Transfer::kCopy},
                                           LeftOutCase{"CopyEntryByEntry", Transfer::kCopyEntryByEntry},
                                           LeftOutCase{"MoveByCopying", Transfer::kMoveByCopying},
                                           LeftOutCase{"Move", Transfer::kMove}),
                         CaseName<LeftOutCase>);

}  // namespace
