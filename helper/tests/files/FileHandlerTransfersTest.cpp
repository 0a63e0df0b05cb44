/*
 * Exercises copy, rename and move on the file handler through their visible effects: folder
 * listings, file contents, dates and the messages and pauses the handler recorded. The cases cover
 * "._" companions following their files, hidden leftover names, folder copies with dates,
 * entry-by-entry copies, impossible or same-item requests, retry counts and pauses, and moves
 * across file systems. Small RecordingHandler subclasses each override one hook: refusing every
 * target, failing same-volume renames a set number of times, pretending a rename worked, recording
 * where changes begin, or locking a hidden copy as a change begins. Place maps each Placement onto
 * one handler call, so the failed-placement cases share a single test body.
 */
#include "base/HiddenSiblings.h"
#include "foundation/core/PMacHiddenParts.h"
#include "helper/tests/files/FileTestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

using filetests::CaseName;
using filetests::Folder;
using filetests::FolderOnOtherFileSystem;
using filetests::HasImmutableFlag;
using filetests::HiddenCopiesOf;
using filetests::ImmutableItem;
using filetests::KilledCopyOf;
using filetests::MakeFolder;
using filetests::Names;
using filetests::ReadFile;
using filetests::RecordingHandler;
using filetests::ResourceFork;
using filetests::SetResourceFork;
using filetests::WriteFile;

namespace {

// Sets both access and modification time to inSeconds; a failing ASSERT here ends only this
// helper, not the calling test.
void SetModified(const QString& inPath, time_t inSeconds)
{
    struct utimbuf times = {inSeconds, inSeconds};
    ASSERT_EQ(::utime(QFile::encodeName(inPath).constData(), &times), 0);
}

// Answers 0 when stat fails, so a missing item compares as time 0 rather than stopping the test.
time_t Modified(const QString& inPath)
{
    struct stat status;
    return ::stat(QFile::encodeName(inPath).constData(), &status) == 0 ? status.st_mtime : 0;
}

// Answers "no" to every target.
class RefusingHandler : public RecordingHandler {
public:
    // Every target confirmation answers no; copies through this handler fail, either silently or
    // with "Can't copy file" in the entry-by-entry case.
    bool confirmFileTarget(QString&, QFileInfo&, QDir&, QString&, void*, QString*) override { return false; }
};

// Its same-volume rename fails a given number of times before it works.
class StubbornRenameHandler : public RecordingHandler {
public:
    explicit StubbornRenameHandler(int inFailures) : mFailures(inFailures) {}
    // The post-decrement makes inFailures 2 fail the first two calls (seeing 2 and 1) and pass the
    // third. A value of -1 never fails here at all.
    bool renameSameVolume(const QString& inSource, const QString& inDestination) override
    {
        if (mFailures-- > 0)
            return false;
        return RecordingHandler::renameSameVolume(inSource, inDestination);
    }

private:
    int mFailures;
};

// Reports a rename as done without doing it.
class PretendingHandler : public RecordingHandler {
public:
    // Reports the destination as the result and success while leaving the source in place, so
    // rename must notice that the source still exists.
    bool renameFile(const QString&, const QString& inDestination, QString& outResultPath, QString&, void*,
                    bool, QString*) override
    {
        outResultPath = inDestination;
        return true;
    }
};

// Keeps the folders in which changes began.
class ChangeRecordingHandler : public RecordingHandler {
public:
    // Records each path on which a change begins, in call order, without calling the base.
    void beginChange(const QString& inPath) override { changes << inPath; }
    QStringList changes;
};

}  // namespace

// What a killed copy to the name left goes too.
TEST(FileHandlerCopy, ReplacesTheTargetThroughAHiddenName)
{
    Folder folder;
    MakeFolder(folder.file("out"));
    WriteFile(folder.file("a.txt"), "new");
    WriteFile(folder.file("out/a.txt"), "old");
    WriteFile(folder.file("out/._a.txt"), "old fork");
    // A leftover from a killed copy to "a.txt" sits beside the target; after the copy only "a.txt"
    // may remain, old companion included.
    WriteFile(folder.file("out/" + KilledCopyOf("a.txt")), "stale");
    RecordingHandler handler;
    QString result;
    QString aux;
    EXPECT_TRUE(handler.copy(folder.file("a.txt"), folder.file("out/a.txt"), result, aux));
    EXPECT_EQ(result, folder.file("out/a.txt"));
    EXPECT_EQ(ReadFile(folder.file("out/a.txt")), "new");
    EXPECT_EQ(Names(folder.file("out")), QStringList({"a.txt"}));
    EXPECT_TRUE(handler.messages(-2).isEmpty());
}

TEST(FileHandlerCopy, CompanionsFollowTheirFile)
{
    Folder folder;
    WriteFile(folder.file("a.txt"), "a");
    WriteFile(folder.file("._a.txt"), "fork");
    WriteFile(folder.file("._lonely"), "l");
    RecordingHandler handler;
    // Copying a.txt to b.txt brings ._a.txt along as ._b.txt. A "._" file with no file of its own
    // copies as a plain file.
    EXPECT_TRUE(handler.copy(folder.file("a.txt"), folder.file("b.txt")));
    EXPECT_EQ(ReadFile(folder.file("._b.txt")), "fork");
    EXPECT_TRUE(handler.copy(folder.file("._lonely"), folder.file("._other")));
    EXPECT_EQ(Names(folder.path()),
              QStringList({"._a.txt", "._b.txt", "._lonely", "._other", "a.txt", "b.txt"}));
}

TEST(FileHandlerCopy, FolderCopiesCarryTheirDatesAndContents)
{
    Folder folder;
    MakeFolder(folder.file("src/sub"));
    WriteFile(folder.file("src/sub/x.txt"), "x");
    WriteFile(folder.file("src/.hidden"), "h");
    // The folder date is set after its contents are written, since writing into the folder would
    // change it. The copy must carry 1000000000 over.
    SetModified(folder.file("src"), 1000000000);
    RecordingHandler handler;
    QString result;
    QString aux;
    EXPECT_TRUE(handler.copy(folder.file("src"), folder.file("dst"), result, aux));
    EXPECT_EQ(result, folder.file("dst"));
    EXPECT_EQ(ReadFile(folder.file("dst/sub/x.txt")), "x");
    EXPECT_EQ(ReadFile(folder.file("dst/.hidden")), "h");
    EXPECT_EQ(Modified(folder.file("dst")), 1000000000);
    EXPECT_EQ(Names(folder.path()), QStringList({"dst", "src"}));
}

// The parts of operations under way or killed in the source are no content of the user's: a copy leaves
// them out (a name that merely begins like a copy of the helper's is copied).
TEST(FileHandlerCopy, FolderCopiesLeaveTheProjectsOwnPartsOut)
{
    Folder folder;
    // Gives the name a removal leaves behind, placed inside sub to check that copies also skip
    // such names deeper down.
    const QString removal = QString::fromStdString(PMacHiddenParts::HandlerRemovalName("q", 0x1a2b3c));
    MakeFolder(folder.file("job/sub/" + removal));
    WriteFile(folder.file("job/sub/" + removal + "/old.txt"), "half removed");
    WriteFile(folder.file("job/a.txt"), "a");
    WriteFile(folder.file("job/" + QString::fromStdString(travok::hidden::PartName("a.txt", "copying", 2))),
              "half copied");
    MakeFolder(folder.file("job/.~download-0123"));
    WriteFile(folder.file("job/.~#~draft"), "the user's");
    RecordingHandler handler;
    EXPECT_TRUE(handler.copy(folder.file("job"), folder.file("job2")));
    EXPECT_EQ(Names(folder.file("job2")), QStringList({".~#~draft", "a.txt", "sub"}));
    EXPECT_TRUE(Names(folder.file("job2/sub")).isEmpty());
    // The source keeps all five entries: sub, a.txt, the copying part, the download folder and
    // ".~#~draft".
    EXPECT_EQ(Names(folder.file("job")).size(), 5);
    EXPECT_TRUE(handler.messages(-2).isEmpty()) << handler.messages(-2).join('\n').toStdString();
}

TEST(FileHandlerCopy, EntryByEntryCopiesEachEntryIntoTheHiddenFolderFirst)
{
    Folder folder;
    MakeFolder(folder.file("src/sub"));
    WriteFile(folder.file("src/sub/x.txt"), "x");
    WriteFile(folder.file("src/.hidden"), "h");
    WriteFile(folder.file("src/a.txt"), "a");
    WriteFile(folder.file("src/._a.txt"), "fork");
    MakeFolder(folder.file("dst"));
    WriteFile(folder.file("dst/old.txt"), "old");
    SetModified(folder.file("src"), 1000000000);
    ChangeRecordingHandler handler;
    QString result;
    QString aux;
    // Entry-by-entry onto an existing dst; old.txt is expected to vanish, so the result replaces
    // dst rather than merging into it.
    ASSERT_TRUE(handler.copyFolder(folder.file("src"), folder.file("dst"), result, aux, nullptr,
                                   Velmora::FileHandler::FolderCopy::kEntryByEntry));
    EXPECT_EQ(result, folder.file("dst"));
    EXPECT_EQ(Names(folder.file("dst")), QStringList({"._a.txt", ".hidden", "a.txt", "sub"}));
    EXPECT_EQ(ReadFile(folder.file("dst/sub/x.txt")), "x");
    EXPECT_EQ(ReadFile(folder.file("dst/._a.txt")), "fork");
    EXPECT_EQ(Modified(folder.file("dst")), 1000000000);
    EXPECT_EQ(Names(folder.path()), QStringList({"dst", "src"}));
    // Every entry was put in place inside the hidden folder, then the folder took its name.
    EXPECT_FALSE(
        handler.changes.filter(folder.file(".dst.copying-" + QString::number(::getpid()))).isEmpty());
    EXPECT_EQ(handler.changes.last(), folder.path());
    EXPECT_TRUE(handler.messages(-2).isEmpty());
}

TEST(FileHandlerCopy, EntryByEntryStopsAtTheFirstEntryThatFails)
{
    Folder folder;
    MakeFolder(folder.file("src"));
    WriteFile(folder.file("src/a.txt"), "a");
    MakeFolder(folder.file("dst"));
    WriteFile(folder.file("dst/old.txt"), "old");
    RefusingHandler handler;
    QString result;
    QString aux;
    EXPECT_FALSE(handler.copyFolder(folder.file("src"), folder.file("dst"), result, aux, nullptr,
                                    Velmora::FileHandler::FolderCopy::kEntryByEntry));
    // The refused first entry yields a single error naming that source entry, and dst keeps
    // exactly what it had.
    EXPECT_EQ(handler.messages(-2), QStringList({"Can't copy file: " + folder.file("src/a.txt")}));
    EXPECT_EQ(Names(folder.file("dst")), QStringList({"old.txt"}));
}

TEST(FileHandlerCopy, NamesAreKeptAsGiven)
{
    Folder folder;
    WriteFile(folder.file("a.txt"), "a");
    RecordingHandler handler;
    const QString composed = QString::fromUtf8("caf\xC3\xA9.txt");
    const QString withTab = QStringLiteral("tab\there.txt");
    // A precomposed accented letter and a tab must both survive as given; three entries in all
    // shows no altered variant was also made.
    for (const QString& name : {composed, withTab}) {
        EXPECT_TRUE(handler.copy(folder.file("a.txt"), folder.file(name)));
        EXPECT_EQ(ReadFile(folder.file(name)), "a") << name.toStdString();
    }
    EXPECT_EQ(Names(folder.path()).size(), 3);
}

TEST(FileHandlerCopy, RefusalsAndFailures)
{
    Folder folder;
    WriteFile(folder.file("a.txt"), "a");
    WriteFile(folder.file("b.txt"), "b");
    RefusingHandler refusing;
    // A refusal fails without logging any line and leaves b.txt as it was.
    EXPECT_FALSE(refusing.copy(folder.file("a.txt"), folder.file("b.txt")));
    EXPECT_TRUE(refusing.lines.empty());
    EXPECT_EQ(ReadFile(folder.file("b.txt")), "b");

    RecordingHandler handler;
    // A missing source fails with one level -2 "File does not exist" error.
    EXPECT_FALSE(handler.copy(folder.file("none"), folder.file("c.txt")));
    EXPECT_EQ(handler.messages(-2), QStringList({"File does not exist: " + folder.file("none")}));
}

// Requests that cannot be done are refused at once, with a text that says why, and change nothing.
TEST(FileHandlerCopy, ImpossibleRequestsSayWhyAtOnce)
{
    struct Case {
        const char* name;
        bool rename;
        const char* source;       // relative to the work folder unless it starts with '!'
        const char* destination;  // the same
        const char* why;
    };
    const Case cases[] = {
        {"CopyFolderIntoItsSubfolder", false, "tree", "tree/sub/copy", "into itself"},
        {"CopyFolderIntoItself", false, "tree", "tree/copy", "into itself"},
        {"RenameFolderIntoItsSubfolder", true, "tree", "tree/sub/tree", "into itself"},
        {"CopyLinkToAFolderIntoThatFolder", false, "treelink", "tree/sub/copy", "into itself"},
        {"CopyFolderOntoItsParent", false, "tree/sub", "tree", "holds the source"},
        {"CopyFolderOntoItsGrandparent", false, "tree/sub/deep", "tree", "holds the source"},
        {"CopyFolderOntoALinkToItsParent", false, "tree/sub", "treelink", "holds the source"},
        {"CopyFileOntoItsFolder", false, "tree/a.txt", "tree", "holds the source"},
        // Deep enough that a target read one level too high still lies in the work folder.
        {"CopyFolderToAPathEndingInTwoDots", false, "tree/sub/deep", "tree/sub/deep/deeper/..", "ends in"},
        {"CopyFolderToAPathEndingInADot", false, "tree/sub/deep", "tree/sub/deep/deeper/.", "ends in"},
        {"CopyFolderToAPathEndingInTwoDotsAndASlash", false, "tree/sub/deep", "tree/sub/deep/deeper/../",
         "ends in"},
        {"CopyFileToAPathEndingInTwoDots", false, "tree/a.txt", "tree/sub/deep/..", "ends in"},
        {"CopyFileToAPathEndingInADot", false, "tree/a.txt", "tree/sub/.", "ends in"},
        {"CopyFromARelativePath", false, "!tree/a.txt", "b.txt", "is relative"},
        {"CopyToARelativePath", false, "tree/a.txt", "!b.txt", "is relative"},
        {"RenameFromARelativePath", true, "!tree", "moved", "is relative"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        MakeFolder(folder.file("tree/sub/deep/deeper"));
        WriteFile(folder.file("tree/a.txt"), "a");
        ASSERT_TRUE(QFile::link(folder.file("tree"), folder.file("treelink")));
        // Listings of three levels taken before the call; the final check proves nothing was
        // created, moved or removed.
        const QStringList before =
            Names(folder.path()) + Names(folder.file("tree")) + Names(folder.file("tree/sub"));
        // A '!' prefix passes the rest unchanged as a relative path, so "!tree/a.txt" becomes
        // "tree/a.txt".
        const auto path = [&](const char* inPath) {
            return *inPath == '!' ? QString::fromUtf8(inPath + 1) : folder.file(inPath);
        };
        // A relative path would name an item in the working folder: let it name the same one.
        const QString previous = QDir::currentPath();
        // The working folder is changed only around the call and restored before any check, so
        // later rows start from where they were.
        ASSERT_TRUE(QDir::setCurrent(folder.path()));
        RecordingHandler handler;
        const bool done = c.rename ? handler.rename(path(c.source), path(c.destination))
                                   : handler.copy(path(c.source), path(c.destination));
        QDir::setCurrent(previous);
        EXPECT_FALSE(done);
        const QStringList errors = handler.messages(-2);
        // Exactly one error containing the row's reason, and no pauses, so the request was refused
        // before any retry wait.
        EXPECT_EQ(errors.size(), 1) << errors.join('\n').toStdString();
        EXPECT_TRUE(errors.join('\n').contains(c.why)) << errors.join('\n').toStdString();
        EXPECT_TRUE(handler.pauses.empty());
        EXPECT_EQ(Names(folder.path()) + Names(folder.file("tree")) + Names(folder.file("tree/sub")), before);
    }
}

// Copying or renaming onto the item itself never removes it.
TEST(FileHandlerSameItem, IsRefusedOrLeftAlone)
{
    struct Case {
        const char* name;
        bool rename;
        const char* source;
        const char* destination;
        bool result;
    };
    // Copies onto the same item are refused. Renaming a path onto itself, even through "dir/..",
    // succeeds as a no-op. Renames through a symbolic or hard link to the same item are refused.
    const Case cases[] = {
        {"CopyOntoItself", false, "f.txt", "f.txt", false},
        {"CopyLinkOntoItsTarget", false, "link", "f.txt", false},
        {"CopyOntoAnotherHardLink", false, "hard", "f.txt", false},
        {"CopyFolderOntoItself", false, "dir", "dir", false},
        {"RenameOntoItself", true, "f.txt", "f.txt", true},
        {"RenameThroughDotPath", true, "f.txt", "dir/../f.txt", true},
        {"RenameLinkOntoItsTarget", true, "link", "f.txt", false},
        {"RenameTargetOntoItsLink", true, "f.txt", "link", false},
        {"RenameOntoAnotherHardLink", true, "hard", "f.txt", false},
        {"RenameFolderOntoItself", true, "dir", "dir", true},
        {"RenameFolderOntoItsLink", true, "dir", "dirlink", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        WriteFile(folder.file("f.txt"), "keep");
        MakeFolder(folder.file("dir"));
        WriteFile(folder.file("dir/inside"), "in");
        // link and dirlink are symbolic links; hard is a second hard link to f.txt, the same file
        // under another name.
        ASSERT_TRUE(QFile::link(folder.file("f.txt"), folder.file("link")));
        ASSERT_TRUE(QFile::link(folder.file("dir"), folder.file("dirlink")));
        ASSERT_EQ(::link(QFile::encodeName(folder.file("f.txt")).constData(),
                         QFile::encodeName(folder.file("hard")).constData()),
                  0);
        RecordingHandler handler;
        QString result;
        QString aux;
        const QString source = folder.file(c.source);
        const QString destination = folder.file(c.destination);
        const bool done = c.rename ? handler.rename(source, destination, result, aux, 1, nullptr, false)
                                   : handler.copy(source, destination, result, aux);
        EXPECT_EQ(done, c.result);
        EXPECT_EQ(ReadFile(folder.file("f.txt")), "keep");
        EXPECT_EQ(ReadFile(folder.file("dir/inside")), "in");
        // A refused row logs exactly one error; a row left alone logs none.
        EXPECT_EQ(handler.messages(-2).size(), c.result ? 0 : 1)
            << handler.messages(-2).join('\n').toStdString();
    }
}

TEST(FileHandlerSameItem, RenameAddPrefixToTheSameName)
{
    Folder folder;
    MakeFolder(folder.file("dir"));
    WriteFile(folder.file("dir/inside"), "in");
    WriteFile(folder.file("f.txt"), "keep");
    RecordingHandler handler;
    // Adding as prefix the item's own name succeeds without changing anything or logging any line.
    EXPECT_TRUE(handler.renameAddPrefix(folder.file("dir"), "dir"));
    EXPECT_TRUE(handler.renameAddPrefix(folder.file("f.txt"), "f.txt"));
    EXPECT_EQ(ReadFile(folder.file("dir/inside")), "in");
    EXPECT_EQ(ReadFile(folder.file("f.txt")), "keep");
    EXPECT_TRUE(handler.lines.empty());
}

TEST(FileHandlerRename, WithinOneVolume)
{
    Folder folder;
    WriteFile(folder.file("a.txt"), "a");
    WriteFile(folder.file("._a.txt"), "fork");
    WriteFile(folder.file("b.txt"), "old");
    RecordingHandler handler;
    QString result;
    QString aux;
    // b.txt is replaced by a.txt, and a.txt's companion becomes ._b.txt.
    EXPECT_TRUE(handler.rename(folder.file("a.txt"), folder.file("b.txt"), result, aux, 1, nullptr, false));
    EXPECT_EQ(result, folder.file("b.txt"));
    EXPECT_EQ(Names(folder.path()), QStringList({"._b.txt", "b.txt"}));
    EXPECT_EQ(ReadFile(folder.file("b.txt")), "a");
    EXPECT_EQ(ReadFile(folder.file("._b.txt")), "fork");

    // The companion of the file replaced goes with it.
    WriteFile(folder.file("c.txt"), "c");
    // c.txt has no companion, so the ._b.txt belonging to the replaced b.txt goes with it, and no
    // retry pause happens.
    EXPECT_TRUE(handler.rename(folder.file("c.txt"), folder.file("b.txt")));
    EXPECT_EQ(Names(folder.path()), QStringList({"b.txt"}));
    EXPECT_EQ(ReadFile(folder.file("b.txt")), "c");
    EXPECT_TRUE(handler.pauses.empty());
}

TEST(FileHandlerRename, AddPrefixReplacesATakenFolderName)
{
    Folder folder;
    MakeFolder(folder.file("job"));
    MakeFolder(folder.file("old_job"));
    WriteFile(folder.file("job/a"), "a");
    WriteFile(folder.file("old_job/stale"), "s");
    WriteFile(folder.file("f.txt"), "f");
    RecordingHandler handler;
    // The taken folder old_job is replaced, so stale goes, with one level -1 warning that the
    // destination existed.
    EXPECT_TRUE(handler.renameAddPrefix(folder.file("job"), "old_job"));
    EXPECT_EQ(Names(folder.file("old_job")), QStringList({"a"}));
    EXPECT_EQ(handler.messages(-1),
              QStringList({"Destination directory already exists: " + folder.file("old_job")}));
    EXPECT_TRUE(handler.renameAddPrefix(folder.file("f.txt"), "x_f.txt"));
    // The by-copy variant leaves its source: both x_f.txt and copy.txt remain.
    EXPECT_TRUE(handler.renameAddPrefixByCopy(folder.file("x_f.txt"), folder.file("copy.txt")));
    EXPECT_EQ(Names(folder.path()), QStringList({"copy.txt", "old_job", "x_f.txt"}));
}

TEST(FileHandlerRename, ASourceLeftBehindIsRemoved)
{
    Folder folder;
    WriteFile(folder.file("a.txt"), "a");
    PretendingHandler handler;
    // The rename still reports success; the leftover source is then removed with one level -2
    // error saying it was still there.
    EXPECT_TRUE(handler.rename(folder.file("a.txt"), folder.file("b.txt")));
    EXPECT_FALSE(QFileInfo::exists(folder.file("a.txt")));
    EXPECT_EQ(handler.messages(-2),
              QStringList({"File still exists after successful renaming: " + folder.file("a.txt")}));
}

TEST(FileHandlerRetries, MessagesCountsAndPauses)
{
    struct Case {
        const char* name;
        int failures;  // of the same-volume rename; -1: the operation cannot succeed
        const char* operation;
        bool result;
        int retryLines;
        unsigned long pause;
        const char* firstRetry;
        const char* lastLine;
    };
    // For example, RenameThatWorksOnTheThirdAttempt fails twice, giving retry lines for attempts 0
    // and 1 and two 1000 pauses; its last error is the attempt 1 retry. The -1 rows fail all 20
    // attempts.
    const Case cases[] = {
        {"RemoveFileThatStays", -1, "removeFile", false, 20, 500,
         "Failed to delete file. Will try again after an interval. ( Attempt number 0) : %1/dir. ",
         "Failed to remove file: %1/dir"},
        {"RenameFileIntoMissingFolder", -1, "renameFile", false, 20, 1000,
         "Failed to rename file. Will try again after an interval. ( Attempt number 0) : \"%1/a.txt\".",
         "Can't create destination file: %1/missing/b.txt"},
        {"RenameFolderIntoMissingFolder", -1, "renameFolder", false, 20, 1000,
         "Failed to rename folder. Will try again after an interval. ( Attempt number 0) : %1/dir.",
         "Can't create destination folder: %1/missing/dir"},
        {"RenameThatWorksOnTheThirdAttempt", 2, "renameFile", true, 2, 1000,
         "Failed to rename file. Will try again after an interval. ( Attempt number 0) : \"%1/a.txt\".",
         "Failed to rename file. Will try again after an interval. ( Attempt number 1) : \"%1/a.txt\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        WriteFile(folder.file("a.txt"), "a");
        MakeFolder(folder.file("dir"));
        WriteFile(folder.file("dir/inside"), "in");
        StubbornRenameHandler handler(c.failures);
        const QString operation = c.operation;
        bool done;
        QString result;
        QString aux;
        if (operation == "removeFile")
            done = handler.removeFile(folder.file("dir"));
        else if (operation == "renameFolder")
            done = handler.renameFolder(folder.file("dir"), folder.file("missing/dir"), result, aux, nullptr,
                                        false, nullptr);
        else
            done = handler.renameFile(folder.file("a.txt"),
                                      folder.file(c.failures < 0 ? "missing/b.txt" : "b.txt"), result, aux,
                                      nullptr, false, nullptr);
        EXPECT_EQ(done, c.result);
        const QStringList errors = handler.messages(-2);
        const QStringList retries = errors.filter("Will try again");
        EXPECT_EQ(retries.size(), c.retryLines);
        ASSERT_FALSE(retries.isEmpty());
        EXPECT_TRUE(retries.first().startsWith(QString(c.firstRetry).arg(folder.path())))
            << retries.first().toStdString();
        // Attempts are numbered from 0, so 20 retry lines end with attempt number 19.
        EXPECT_TRUE(retries.last().contains(QString("( Attempt number %1)").arg(c.retryLines - 1)));
        EXPECT_EQ(errors.last(), QString(c.lastLine).arg(folder.path()));
        // One pause follows each retry line, all of the same length.
        EXPECT_EQ(handler.pauses, std::vector<unsigned long>(size_t(c.retryLines), c.pause));
        // dir/inside must survive every row, including the removeFile attempts on dir.
        EXPECT_EQ(ReadFile(folder.file("dir/inside")), "in");
    }
}

TEST(FileHandlerAcrossFileSystems, CopyAndRename)
{
    Folder here;
    std::unique_ptr<Folder> there = FolderOnOtherFileSystem(here.path());
    if (!there)
        GTEST_SKIP() << "no second file system";
    struct Case {
        const char* name;
        bool rename;
        bool copyAcrossVolumes;
        bool folder;
    };
    const Case cases[] = {
        {"CopyFile", false, false, false},           {"CopyFolder", false, false, true},
        {"RenameFileByCopying", true, true, false},  {"RenameFileByMoving", true, false, false},
        {"RenameFolderByCopying", true, true, true}, {"RenameFolderByMoving", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row uses its own item name, for example "CopyFile-item" moving to
        // "CopyFile-item-moved", so rows sharing both folders never collide.
        const QString item = QString("%1-item").arg(c.name);
        const QString source = here.file(item);
        const QString target = there->file(item + "-moved");
        if (c.folder) {
            MakeFolder(source + "/sub");
            WriteFile(source + "/sub/x.txt", "x");
        } else {
            WriteFile(source, "data");
            WriteFile(here.file("._" + item), "companion");
        }
        // Only files get a resource fork, and its 12 'r' bytes are checked only when setting it
        // worked on this file system.
        const bool forked = !c.folder && SetResourceFork(source, 12);
        RecordingHandler handler;
        QString result;
        QString aux;
        const bool done = c.rename
                              ? handler.rename(source, target, result, aux, 1, nullptr, c.copyAcrossVolumes)
                              : handler.copy(source, target, result, aux);
        EXPECT_TRUE(done) << handler.messages(-2).join('\n').toStdString();
        EXPECT_EQ(result, target);
        // A rename takes the source away, companion included; a copy keeps both.
        EXPECT_EQ(QFileInfo::exists(source), !c.rename);
        if (c.folder) {
            EXPECT_EQ(ReadFile(target + "/sub/x.txt"), "x");
        } else {
            EXPECT_EQ(ReadFile(target), "data");
            EXPECT_EQ(ReadFile(there->file("._" + item + "-moved")), "companion");
            EXPECT_EQ(QFileInfo::exists(here.file("._" + item)), !c.rename);
            if (forked) {
                EXPECT_EQ(ResourceFork(target), QByteArray(12, 'r'));
            }
        }
        // No ".copying-" leftover may remain on the target file system.
        EXPECT_TRUE(Names(there->path()).filter(".copying-").isEmpty());
    }
}

struct HiddenSource {
    const char* name;
    const char* source;
    const char* destination;
    const char* copiedFile;  // in the destination, "" when it is the copy itself
    const char* content;
};

class FileHandlerHiddenSource : public ::testing::TestWithParam<HiddenSource> {};

// The hidden name a copy is made under may be the source itself, or a folder that holds it: a leftover
// there is not stale, and the copy takes another hidden name.
TEST_P(FileHandlerHiddenSource, IsCopiedAndKept)
{
    const HiddenSource& c = GetParam();
    Folder folder;
    WriteFile(folder.file(".~#~a.txt"), "a");
    MakeFolder(folder.file(".~#~d"));
    WriteFile(folder.file(".~#~d/x.txt"), "x");
    RecordingHandler handler;
    QString result;
    QString aux;
    EXPECT_TRUE(handler.copy(folder.file(c.source), folder.file(c.destination), result, aux))
        << handler.messages(-2).join('\n').toStdString();
    // copiedFile is appended to the destination, so "d" with "/x.txt" reads d/x.txt.
    EXPECT_EQ(ReadFile(folder.file(c.destination) + c.copiedFile), c.content);
    EXPECT_EQ(ReadFile(folder.file(".~#~a.txt")), "a");
    EXPECT_EQ(ReadFile(folder.file(".~#~d/x.txt")), "x");
    // Exactly the two hidden sources and the destination remain; the copy's own hidden name was
    // not left behind.
    EXPECT_EQ(Names(folder.path()), QStringList({".~#~a.txt", ".~#~d", c.destination}));
}

INSTANTIATE_TEST_SUITE_P(Copies, FileHandlerHiddenSource,
                         ::testing::Values(HiddenSource{"File", ".~#~a.txt", "a.txt", "", "a"},
                                           HiddenSource{"Folder", ".~#~d", "d", "/x.txt", "x"},
                                           HiddenSource{"FileInAHiddenFolder", ".~#~d/x.txt", "d", "", "x"}),
                         CaseName<HiddenSource>);

// kRenameFile and kMoveFile make the same call and differ only in whether the target is on another
// file system.
enum class Placement {
    kRenameFile,
    kRenameFolder,
    kAddPrefixToAFolder,
    kCopyFile,
    kCopyFolder,
    kMoveFile,
    kMoveFileByCopying,
    kMoveFolderByCopying
};

struct FailedPlacement {
    const char* name;
    Placement placement;
    bool folders;
    bool otherFileSystem;  // the target lies on another file system than the source
};

class FileHandlerFailedPlacement : public ::testing::TestWithParam<FailedPlacement> {};

namespace {

// Locks the hidden copy to a name in a folder just before it is to take its final name, so that this
// rename fails.
class LockingHiddenCopiesHandler : public RecordingHandler {
public:
    LockingHiddenCopiesHandler(const QString& inFolder, const QString& inName)
        : mFolder(inFolder), mName(inName)
    {}
    // At each change, the first hidden copy of mName in mFolder is locked once and stays locked
    // for the handler's lifetime. An empty mFolder means nothing is ever locked.
    void beginChange(const QString&) override
    {
        const QStringList copies = mFolder.isEmpty() ? QStringList() : HiddenCopiesOf(mFolder, mName);
        if (!copies.isEmpty() && !mLocked)
            mLocked = std::make_unique<ImmutableItem>(mFolder + "/" + copies.first());
    }

private:
    QString mFolder;
    QString mName;
    std::unique_ptr<ImmutableItem> mLocked;
};

// Result and aux are discarded; only the answer is returned. renameAddPrefix gets just the
// target's file name.
bool Place(RecordingHandler& ioHandler, Placement inPlacement, const QString& inSource,
           const QString& inTarget)
{
    QString result;
    QString aux;
    switch (inPlacement) {
    case Placement::kRenameFile:
    case Placement::kMoveFile:
        return ioHandler.renameFile(inSource, inTarget, result, aux, nullptr, false, nullptr);
    case Placement::kRenameFolder:
        return ioHandler.renameFolder(inSource, inTarget, result, aux, nullptr, false, nullptr);
    case Placement::kAddPrefixToAFolder:
        return ioHandler.renameAddPrefix(inSource, QFileInfo(inTarget).fileName());
    case Placement::kCopyFile:
        return ioHandler.copyFile(inSource, inTarget, result, aux, nullptr, nullptr);
    case Placement::kCopyFolder:
        return ioHandler.copyFolder(inSource, inTarget, result, aux, nullptr);
    case Placement::kMoveFileByCopying:
        return ioHandler.renameFile(inSource, inTarget, result, aux, nullptr, true, nullptr);
    case Placement::kMoveFolderByCopying:
        return ioHandler.renameFolder(inSource, inTarget, result, aux, nullptr, true, nullptr);
    }
    // Reached only for a value outside the enum.
    return false;
}

bool MovesByCopying(Placement inPlacement)
{
    return inPlacement == Placement::kMoveFileByCopying || inPlacement == Placement::kMoveFolderByCopying;
}

}  // namespace

// A new item that cannot take its place (its source, or its hidden copy, is immutable) leaves what stood
// at the target as it was, and no hidden leftover of the target. A move by copying whose source cannot
// go takes its copy back.
TEST_P(FileHandlerFailedPlacement, KeepsWhatStoodAtTheTarget)
{
    const FailedPlacement& c = GetParam();
    Folder here;
    // The same-file-system rows use an ordinary second Folder as the target's place.
    std::unique_ptr<Folder> there =
        c.otherFileSystem ? FolderOnOtherFileSystem(here.path()) : std::make_unique<Folder>();
    if (!there)
        GTEST_SKIP() << "no second file system";
    const QString source = here.file("a");
    // renameAddPrefix takes only a name, so its target "b" must sit beside the source in here.
    const QString target = c.placement == Placement::kAddPrefixToAFolder ? here.file("b") : there->file("b");
    const QString newFile = c.folders ? source + "/new" : source;
    const QString oldFile = c.folders ? target + "/old" : target;
    if (c.folders) {
        MakeFolder(source);
        MakeFolder(target);
    }
    WriteFile(newFile, "new");
    WriteFile(oldFile, "old");
    // The target folder's listing before the call; after it, only the expected hidden copy may be
    // added.
    const QStringList targetNames = Names(QFileInfo(target).path());
    const bool copying = c.placement == Placement::kCopyFile || c.placement == Placement::kCopyFolder;
    // The item to be locked lies on there for copies (the hidden copy) and on here otherwise (the
    // source), so that file system is the one checked.
    if (!HasImmutableFlag(copying ? there->path() : here.path()))
        GTEST_SKIP() << "the file system of the item to lock has no immutable flag";
    // A move by copying is to fail at the source's removal, after its copy took the target's name.
    LockingHiddenCopiesHandler handler(MovesByCopying(c.placement) ? QString() : there->path(), "b");
    std::unique_ptr<ImmutableItem> locked;
    // For every non-copy placement the source itself is immutable, so it can be neither renamed
    // nor removed.
    if (!copying)
        locked = std::make_unique<ImmutableItem>(source);

    EXPECT_FALSE(Place(handler, c.placement, source, target));
    EXPECT_EQ(ReadFile(oldFile), "old");
    EXPECT_EQ(ReadFile(newFile), "new");
    if (c.folders) {
        EXPECT_EQ(Names(target), QStringList({"old"}));
    }
    QStringList expected = targetNames;
    // A copy that did not take its name stays under the hidden one (locked here); so does the copy of a
    // move to another file system, which copies.
    const QStringList hiddenCopies = HiddenCopiesOf(QFileInfo(target).path(), "b");
    if (copying || c.placement == Placement::kMoveFile) {
        ASSERT_EQ(hiddenCopies.size(), 1);
        expected << hiddenCopies.first();
    }
    // Sorted so the appended hidden name takes its place in the same order the other listings in
    // this file follow.
    expected.sort();
    EXPECT_EQ(Names(QFileInfo(target).path()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Placements, FileHandlerFailedPlacement,
    ::testing::Values(FailedPlacement{"RenameFile", Placement::kRenameFile, false, false},
                      FailedPlacement{"RenameFolder", Placement::kRenameFolder, true, false},
                      FailedPlacement{"AddPrefixToAFolder", Placement::kAddPrefixToAFolder, true, false},
                      FailedPlacement{"CopyFile", Placement::kCopyFile, false, false},
                      FailedPlacement{"CopyFolder", Placement::kCopyFolder, true, false},
                      FailedPlacement{"MoveFileToAnotherFileSystem", Placement::kMoveFile, false, true},
                      FailedPlacement{"MoveFileByCopyingToAnotherFileSystem", Placement::kMoveFileByCopying,
                                      false, true},
                      FailedPlacement{"MoveFolderByCopyingToAnotherFileSystem",
                                      Placement::kMoveFolderByCopying, true, true}),
    CaseName<FailedPlacement>);

// A move by copying that succeeds replaces what stood at the target and leaves nothing hidden behind.
TEST(FileHandlerMoveByCopying, ReplacesWhatStoodAtTheTarget)
{
    Folder here;
    std::unique_ptr<Folder> there = FolderOnOtherFileSystem(here.path());
    if (!there)
        GTEST_SKIP() << "no second file system";
    // The file row and then the folder row both land on there, which ends holding exactly "d" and
    // "f".
    for (const bool folders : {false, true}) {
        SCOPED_TRACE(folders ? "folder" : "file");
        const QString source = here.file(folders ? "d" : "f");
        const QString target = there->file(folders ? "d" : "f");
        const QString newFile = folders ? source + "/new" : source;
        if (folders) {
            MakeFolder(source);
            MakeFolder(target);
            WriteFile(target + "/old", "old");
        } else {
            WriteFile(target, "old");
        }
        WriteFile(newFile, "new");
        RecordingHandler handler;
        EXPECT_TRUE(handler.rename(source, target, 1, nullptr, true))
            << handler.messages(-2).join('\n').toStdString();
        EXPECT_FALSE(QFileInfo::exists(source));
        EXPECT_EQ(ReadFile(folders ? target + "/new" : target), "new");
        if (folders) {
            // Only "new" remains, so the target folder was replaced, not merged.
            EXPECT_EQ(Names(target), QStringList({"new"}));
        }
    }
    EXPECT_EQ(Names(there->path()), QStringList({"d", "f"}));
}

struct ForeignName {
    const char* name;
    const char* newName;  // %1: the folder around the item's folder
};

class FileHandlerAddPrefixName : public ::testing::TestWithParam<ForeignName> {};

// The new name is a name in the item's own folder, nothing that leads elsewhere.
TEST_P(FileHandlerAddPrefixName, ThatIsNoNameInTheItemsFolderIsRefused)
{
    Folder folder;
    MakeFolder(folder.file("work/d"));
    MakeFolder(folder.file("work/sub"));
    MakeFolder(folder.file("elsewhere"));
    WriteFile(folder.file("work/d/inside"), "in");
    WriteFile(folder.file("work/f.txt"), "f");
    const QString newName = QString(GetParam().newName).arg(folder.path());
    // A file and a folder each get the same foreign name; each must fail with one error, and
    // nothing anywhere may change.
    for (const char* item : {"work/f.txt", "work/d"}) {
        SCOPED_TRACE(item);
        RecordingHandler handler;
        EXPECT_FALSE(handler.renameAddPrefix(folder.file(item), newName));
        EXPECT_EQ(handler.messages(-2).size(), 1);
    }
    EXPECT_EQ(ReadFile(folder.file("work/f.txt")), "f");
    EXPECT_EQ(ReadFile(folder.file("work/d/inside")), "in");
    EXPECT_EQ(Names(folder.path()), QStringList({"elsewhere", "work"}));
    EXPECT_EQ(Names(folder.file("work")), QStringList({"d", "f.txt", "sub"}));
    EXPECT_TRUE(Names(folder.file("work/sub")).isEmpty());
    EXPECT_TRUE(Names(folder.file("elsewhere")).isEmpty());
}

// An absolute path, a parent or subfolder path, "..", "." and an empty name each must be refused.
INSTANTIATE_TEST_SUITE_P(Names, FileHandlerAddPrefixName,
                         ::testing::Values(ForeignName{"AbsolutePath", "%1/elsewhere/x"},
                                           ForeignName{"IntoTheParent", "../x"},
                                           ForeignName{"IntoASubfolder", "sub/x"},
                                           ForeignName{"TheParent", ".."}, ForeignName{"TheFolder", "."},
                                           ForeignName{"Empty", ""}),
                         CaseName<ForeignName>);
