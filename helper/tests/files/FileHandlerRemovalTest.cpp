/*
 * Exercises the file handler's removal paths and checks the results by listing the folders
 * involved. The cases cover a file with its "._" companion, folders with hidden contents, dangling
 * links, missing paths, read-only items, links to folders, cleanupFolder and unique-name
 * generation. WatchingHandler overrides beginChange, endChange and removeFile to take a snapshot
 * of the parent's listing at each call. Those snapshots show that a non-empty folder first takes a
 * hidden ".~#~_del_" name before its contents go, while an empty folder is removed directly. One
 * test uses RunWithSystemCallStops to kill the removing process partway through, then checks that
 * a rerun or a copy into the folder finishes the job.
 */
#include "foundation/tests/services/SystemCallStops.h"
#include "helper/tests/files/FileTestSupport.h"
#include "network/support/ILogInterface.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <functional>

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

using filetests::Folder;
using filetests::MakeFolder;
using filetests::Names;
using filetests::RecordingHandler;
using filetests::WriteFile;

namespace {

// Lists the parent folder whenever a change is announced or a file inside goes.
class WatchingHandler : public RecordingHandler {
public:
    // mParent is the folder whose listing each hook records; tests pass the folder that holds the
    // item being removed.
    explicit WatchingHandler(const QString& inParent) : mParent(inParent) {}

    // Both the change text and a snapshot are appended, so changes and snapshots grow together on
    // every begin and end call.
    void beginChange(const QString& inPath) override
    {
        changes << QStringLiteral("begin ") + inPath;
        snapshots << Names(mParent);
    }
    void endChange(const QString& inPath) override
    {
        changes << QStringLiteral("end ") + inPath;
        snapshots << Names(mParent);
    }
    // The snapshot is taken before the real removal, so it shows the parent while the file is
    // still about to go.
    bool removeFile(const QString& inPath) override
    {
        snapshots << Names(mParent);
        return RecordingHandler::removeFile(inPath);
    }

    QStringList changes;
    // One listing of mParent per hook call, in call order; the tests compare its first, last and
    // middle entries.
    QList<QStringList> snapshots;

private:
    QString mParent;
};

}  // namespace

TEST(FileHandlerRemoval, RemovesWhatIsThere)
{
    // One table row per removal; each row runs in a fresh Folder, so rows cannot see each other's
    // files.
    struct Case {
        const char* name;
        QStringList create;  // files, or folders when ending in '/'
        QString remove;
        QStringList left;
    };
    const Case cases[] = {
        {"FileWithItsCompanion", {"report.pdf", "._report.pdf", "other.txt"}, "report.pdf", {"other.txt"}},
        {"CompanionAlone", {"report.pdf", "._report.pdf"}, "._report.pdf", {"report.pdf"}},
        {"EmptyFolder", {"empty/", "keep.txt"}, "empty", {"keep.txt"}},
        {"FolderWithHiddenItems",
         {"Job Files/a.txt", "Job Files/.hidden", "Job Files/sub/.deep/b", "x"},
         "Job Files",
         {"x"}},
        {"DanglingLink", {"keep.txt"}, "dangling", {"keep.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        for (const QString& item : c.create) {
            // A trailing '/' makes just a folder. Otherwise the parent is made first, so "Job
            // Files/sub/.deep/b" creates "Job Files/sub/.deep" before the file is written.
            if (item.endsWith('/')) {
                MakeFolder(folder.file(item));
            } else {
                MakeFolder(QFileInfo(folder.file(item)).absolutePath());
                WriteFile(folder.file(item), "data");
            }
        }
        // The "dangling" row creates nothing beforehand: it makes a link to the absent "nowhere",
        // so removing it must succeed without anything to follow.
        if (c.remove == "dangling") {
            ASSERT_TRUE(QFile::link(folder.file("nowhere"), folder.file("dangling")));
        }
        RecordingHandler handler;
        // Each row expects true and a listing equal to left; companions and hidden items must
        // therefore go along with what was named.
        EXPECT_TRUE(handler.remove(folder.file(c.remove), true));
        EXPECT_EQ(Names(folder.path()), c.left);
        // On failure, prints every level -2 message so the failing row shows why.
        EXPECT_TRUE(handler.messages(-2).isEmpty()) << handler.messages(-2).join('\n').toStdString();
    }
}

TEST(FileHandlerRemoval, MissingPathIsDoneWithOneWarning)
{
    Folder folder;
    RecordingHandler handler;
    const QString missing = folder.file("missing.txt");
    // A missing path still counts as done, but it must produce exactly one line: a level -1
    // warning with the path and "FileHandler::remove" as context.
    EXPECT_TRUE(handler.remove(missing, true));
    ASSERT_EQ(handler.lines.size(), 1u);
    EXPECT_EQ(handler.lines[0].level, -1);
    EXPECT_EQ(handler.lines[0].message, "File does not exist: " + missing);
    EXPECT_EQ(handler.lines[0].context, "FileHandler::remove");
}

TEST(FileHandlerRemoval, TheSharedHandlerLogsThroughTheRegistry)
{
    // Only constructing this receiver precedes the call on the shared instance; the test expects
    // the shared handler's warning to arrive here.
    struct Receiver : Velmora::ILogInterface {
        Receiver() : ILogInterface(true) {}
        void Log(int inLevel, const QString& inMessage, const QString& inContext) override
        {
            // Joins level, message and context with '|', giving for example "-1|File does not
            // exist: <path>|FileHandler::remove".
            lines << QString("%1|%2|%3").arg(inLevel).arg(inMessage, inContext);
        }
        QStringList lines;
    } receiver;
    Folder folder;
    EXPECT_TRUE(Velmora::FileHandler::instance()->remove(folder.file("gone"), true));
    EXPECT_EQ(receiver.lines,
              QStringList({"-1|File does not exist: " + folder.file("gone") + "|FileHandler::remove"}));
}

TEST(FileHandlerRemoval, FolderLeavesItsNameBeforeItsContentsGo)
{
    Folder folder;
    MakeFolder(folder.file("Job Files/sub"));
    WriteFile(folder.file("Job Files/a.txt"), "a");
    WriteFile(folder.file("Job Files/sub/b.txt"), "b");
    WatchingHandler handler(folder.path());
    // The folder holds a file and a subfolder, so the non-empty path with its hidden name is
    // taken.
    EXPECT_TRUE(handler.removeFolder(folder.file("Job Files")));
    EXPECT_TRUE(Names(folder.path()).isEmpty());

    // On the parent: begin/end around the rename, then around the final rmdir.
    EXPECT_EQ(
        handler.changes.filter(QRegularExpression(" " + QRegularExpression::escape(folder.path()) + "$")),
        QStringList({"begin " + folder.path(), "end " + folder.path(), "begin " + folder.path(),
                     "end " + folder.path()}));
    const QRegularExpression hiddenName("^\\.~#~_del_Files_[0-9a-f]{24}$");
    // Every snapshot except the first (before the rename) and the last must show exactly one
    // entry, the hidden name. At no point while contents go does "Job Files" reappear beside it.
    for (int i = 1; i < handler.snapshots.size() - 1; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(handler.snapshots[i].size(), 1);
        EXPECT_TRUE(hiddenName.match(handler.snapshots[i][0]).hasMatch())
            << handler.snapshots[i][0].toStdString();
    }
    EXPECT_EQ(handler.snapshots.first(), QStringList({"Job Files"}));
}

// A removal killed while it empties a folder leaves what remained under the folder's hidden ".~#~_del_"
// name: the same removal run again, or the next copy into that folder, finishes it, and the removal answers
// true.
TEST(FileHandlerRemoval, WhatAKilledRemovalLeftGoesOnceItsLockIsFree)
{
    // Each entry is run after its own killed removal; left is the parent listing expected
    // afterwards: empty after a rerun, only "new" after a copy.
    const struct {
        const char* name;
        std::function<void(const Folder& inFolder)> finish;
        QStringList left;
    } finishes[] = {
        {"the removal run again",
         [](const Folder& inFolder) { EXPECT_TRUE(RecordingHandler().remove(inFolder.file("old"), true)); },
         {}},
        {"a copy into the folder",
         [](const Folder& inFolder) {
             Folder elsewhere;
             WriteFile(elsewhere.file("new"), "new");
             EXPECT_TRUE(RecordingHandler().copy(elsewhere.file("new"), inFolder.file("new")));
         },
         {"new"}},
    };
    for (const auto& finish : finishes) {
        SCOPED_TRACE(finish.name);
        Folder folder;
        MakeFolder(folder.file("old"));
        // Two hundred files, so the kill at the hundredth unlink falls while the folder is still
        // being emptied.
        for (int file = 0; file < 200; ++file)
            WriteFile(folder.file("old/" + QString::number(file)), "old");
        int removals = 0;
        // The child's result maps true to 0 and false to 1; the stop callback sees each system
        // call as the child makes it.
        const int removed = filesystemtest::RunWithSystemCallStops(
            [&] { return RecordingHandler().remove(folder.file("old"), true) ? 0 : 1; },
            [&](const filesystemtest::SystemCallStop& inStop) {
                // Only entry stops are counted, so each unlink or unlinkat call counts once.
                // SIGKILL ends the child before it can tidy anything.
                if (!inStop.returning && (inStop.number == SYS_unlink || inStop.number == SYS_unlinkat)
                    && ++removals == 100)
                    ::kill(inStop.process, SIGKILL);
            });
        // The killed run is expected to report -1, and the parent then holds only the hidden-named
        // folder, so the rename came before any unlink.
        ASSERT_EQ(removed, -1);
        ASSERT_EQ(Names(folder.path()).size(), 1);
        ASSERT_TRUE(Names(folder.path())[0].startsWith(".~#~_del_"));
        finish.finish(folder);
        EXPECT_EQ(Names(folder.path()), finish.left);
    }
}

TEST(FileHandlerRemoval, EmptyFolderIsRemovedDirectly)
{
    Folder folder;
    MakeFolder(folder.file("empty"));
    WatchingHandler handler(folder.path());
    EXPECT_TRUE(handler.remove(folder.file("empty"), true));
    // Exactly one begin/end pair on the parent, where a non-empty folder causes two.
    EXPECT_EQ(handler.changes, QStringList({"begin " + folder.path(), "end " + folder.path()}));
    // No hidden name was ever made.
    EXPECT_EQ(handler.snapshots.first(), QStringList({"empty"}));
    EXPECT_TRUE(handler.snapshots.last().isEmpty());
}

TEST(FileHandlerRemoval, ReadOnlyItemsAreMadeRemovable)
{
    Folder folder;
    MakeFolder(folder.file("locked"));
    WriteFile(folder.file("locked/ro.txt"), "x");
    // The file is left with only others' read permission, and the folder with owner read and
    // search but no write. Its entry cannot be unlinked unless permissions change, yet removal is
    // expected to succeed.
    ASSERT_TRUE(QFile::setPermissions(folder.file("locked/ro.txt"), QFileDevice::ReadOther));
    ASSERT_TRUE(QFile::setPermissions(folder.file("locked"), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    RecordingHandler handler;
    EXPECT_TRUE(handler.remove(folder.file("locked"), true));
    EXPECT_FALSE(QFileInfo::exists(folder.file("locked")));
}

TEST(FileHandlerRemoval, CleanupEmptiesTheFolderAndKeepsIt)
{
    Folder folder;
    MakeFolder(folder.file("box/sub/.deeper"));
    WriteFile(folder.file("box/.hidden"), "h");
    WriteFile(folder.file("box/a.log"), "a");
    WriteFile(folder.file("box/b.txt"), "b");
    RecordingHandler handler;
    // With the pattern, only a.log matches and goes. The second call, without a pattern, removes
    // everything inside, including the nested ".deeper", but keeps box itself.
    EXPECT_TRUE(handler.cleanupFolder(folder.file("box"), QRegExp("\\.log$")));
    EXPECT_EQ(Names(folder.file("box")), QStringList({".hidden", "b.txt", "sub"}));
    EXPECT_TRUE(handler.cleanupFolder(folder.file("box")));
    EXPECT_TRUE(QFileInfo(folder.file("box")).isDir());
    EXPECT_TRUE(Names(folder.file("box")).isEmpty());

    // A missing folder fails, with one level -2 message naming it.
    EXPECT_FALSE(handler.cleanupFolder(folder.file("none")));
    EXPECT_EQ(handler.messages(-2), QStringList({"Can't find folder: " + folder.file("none")}));
}

namespace {

struct LinkRemoval {
    const char* name;
    const char* operation;  // "remove", "removeFolder" or "cleanupFolder"
    const char* path;       // in the test's folder; "dl" leads to "d" by its full path, "rel" by "d"
};

// Lets gtest print a parameter by its name instead of its bytes.
void PrintTo(const LinkRemoval& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

class FileHandlerLinkRemoval : public ::testing::TestWithParam<LinkRemoval> {};

// A link to a folder, named with or without a trailing slash, goes itself: what it leads to stays whole.
TEST_P(FileHandlerLinkRemoval, TakesTheLinkAndNothingItLeadsTo)
{
    Folder folder;
    MakeFolder(folder.file("d/sub"));
    WriteFile(folder.file("d/keep.txt"), "keep");
    WriteFile(folder.file("d/sub/s.txt"), "s");
    ASSERT_TRUE(QFile::link(folder.file("d"), folder.file("dl")));
    // A relative link whose stored target is just "d", made with the raw call so the link text
    // stays relative.
    ASSERT_EQ(::symlink("d", QFile::encodeName(folder.file("rel")).constData()), 0);
    const QString path = folder.file(GetParam().path);
    const QString operation = GetParam().operation;
    RecordingHandler handler;
    // Any operation other than "remove" or "removeFolder" runs cleanupFolder.
    const bool done = operation == "remove"         ? handler.remove(path, true)
                      : operation == "removeFolder" ? handler.removeFolder(path)
                                                    : handler.cleanupFolder(path);
    EXPECT_TRUE(done);
    QStringList left = QStringList({"d", "dl", "rel"});
    // Slashes are stripped to get the link's own name, for example "rel//" becomes "rel", so only
    // that entry is expected to disappear.
    left.removeOne(QString(GetParam().path).remove('/'));
    EXPECT_EQ(Names(folder.path()), left);
    // Even cleanupFolder, which empties a folder, must leave d's contents untouched when given a
    // link.
    EXPECT_EQ(Names(folder.file("d")), QStringList({"keep.txt", "sub"}));
    EXPECT_EQ(filetests::ReadFile(folder.file("d/sub/s.txt")), "s");
    EXPECT_TRUE(handler.messages(-2).isEmpty()) << handler.messages(-2).join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Operations, FileHandlerLinkRemoval,
                         ::testing::Values(LinkRemoval{"Remove", "remove", "dl"},
                                           LinkRemoval{"RemoveWithSlash", "remove", "dl/"},
                                           LinkRemoval{"RemoveRelativeWithSlashes", "remove", "rel//"},
                                           LinkRemoval{"RemoveFolder", "removeFolder", "dl"},
                                           LinkRemoval{"RemoveFolderWithSlash", "removeFolder", "dl/"},
                                           LinkRemoval{"RemoveFolderRelative", "removeFolder", "rel"},
                                           LinkRemoval{"Cleanup", "cleanupFolder", "dl"},
                                           LinkRemoval{"CleanupWithSlash", "cleanupFolder", "rel/"}),
                         filetests::CaseName<LinkRemoval>);

}  // namespace

TEST(FileHandlerRemoval, UniqueNamesAreFreeAndHexadecimal)
{
    Folder folder;
    // Names must be "base_" followed by five to eight lowercase hexadecimal digits.
    const QRegularExpression form("^base_[0-9a-f]{5,8}$");
    QSet<QString> seen;
    for (int i = 0; i < 50; ++i) {
        const QString name = Velmora::FileHandler::uniqueName("base", QDir(folder.path()));
        EXPECT_TRUE(form.match(name).hasMatch()) << name.toStdString();
        EXPECT_FALSE(seen.contains(name));
        seen.insert(name);
        // Each name is made into a folder, so later calls must pick around it. Fifty rounds check
        // that names stay free and never repeat.
        ASSERT_TRUE(QDir(folder.path()).mkdir(name));
    }
    RecordingHandler handler;
    // The new folder is made under the given parent and named from the file's name, "report.pdf",
    // plus "_".
    const QString created = handler.createTempFolderFor("/somewhere/report.pdf", folder.path());
    EXPECT_TRUE(QFileInfo(created).isDir());
    EXPECT_TRUE(QFileInfo(created).fileName().startsWith("report.pdf_"));
    // uniqueTempPath only names a free path in the folder; nothing is created there.
    const QString free = handler.uniqueTempPath("tmp", folder.path());
    EXPECT_FALSE(QFileInfo::exists(free));
    EXPECT_EQ(QFileInfo(free).absolutePath(), folder.path());
}
