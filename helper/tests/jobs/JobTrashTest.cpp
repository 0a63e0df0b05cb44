// The freedesktop Trash that takes job folders and edited files: where an item goes, its note, and
// what a name taken many times costs.
#include "helper/jobs/JobFolders.h"
#include "helper/tests/jobs/JobTestSupport.h"
#include "testing/SmallFileSystem.h"
#include "testing/SystemCallCount.h"
#include "testing/TemporaryFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

using jobtests::ReadAll;
using jobtests::TrashFiles;
using jobtests::Write;
using travok::testing::TemporaryFolder;

namespace {

QString TrashNoteOfTrashed(const QString& pathInTrash)
{
    const QFileInfo trashed(pathInTrash);
    return QFileInfo(trashed.absolutePath()).absolutePath() + "/info/" + trashed.fileName() + ".trashinfo";
}

class JobTrash : public ::testing::Test {
protected:
    void TearDown() override { QDir(QFileInfo(TrashFiles()).absolutePath()).removeRecursively(); }

    TemporaryFolder mFolder{"travok-trash"};
    QString mRoot = QString::fromStdString(mFolder.Path());
};

// The note says where the item came from, as a URL's path, and when; a second item of the same name
// gets another name in the Trash, and both can be put back.
TEST_F(JobTrash, TheNoteSaysWhereEachItemOfANameCameFrom)
{
    const QString item = mRoot + "/a b%.txt";
    QStringList trashed;
    for (const QByteArray content : {"first", "second"}) {
        Write(item, content);
        QString inTrash;
        ASSERT_TRUE(JobFolders::MoveToTrash(item, &inTrash));
        EXPECT_FALSE(QFileInfo::exists(item));
        EXPECT_EQ(ReadAll(inTrash), content);
        const QString note = ReadAll(TrashNoteOfTrashed(inTrash));
        EXPECT_TRUE(
            note.startsWith("[Trash Info]\nPath=" + QUrl::toPercentEncoding(item, "/") + "\nDeletionDate="))
            << note.toStdString();
        EXPECT_TRUE(note.endsWith("\n"));
        trashed << inTrash;
    }
    EXPECT_EQ(QFileInfo(trashed[0]).fileName(), "a b%.txt");
    EXPECT_NE(trashed[0], trashed[1]);
    EXPECT_TRUE(QFileInfo(trashed[1]).fileName().startsWith("a b%.txt-")) << trashed[1].toStdString();

    ASSERT_TRUE(JobFolders::TakeBackFromTrash(trashed[1], item));
    EXPECT_EQ(ReadAll(item), "second");
    EXPECT_FALSE(QFileInfo::exists(TrashNoteOfTrashed(trashed[1])));
}

// An item in the Trash without a note (its note lost) still holds its name: the move takes another
// and leaves it as it is.
TEST_F(JobTrash, AnItemWithoutANoteKeepsItsName)
{
    Write(TrashFiles() + "/r.pdf", "an earlier item");
    const QString item = mRoot + "/r.pdf";
    Write(item, "my edits");
    QString inTrash;
    ASSERT_TRUE(JobFolders::MoveToTrash(item, &inTrash));
    EXPECT_NE(inTrash, TrashFiles() + "/r.pdf");
    EXPECT_EQ(ReadAll(inTrash), "my edits");
    EXPECT_EQ(ReadAll(TrashFiles() + "/r.pdf"), "an earlier item");
    EXPECT_FALSE(QFileInfo::exists(TrashNoteOfTrashed(TrashFiles() + "/r.pdf")));
    EXPECT_TRUE(QFileInfo::exists(TrashNoteOfTrashed(inTrash)));
}

// A name taken ten thousand times in the Trash costs the move one more try, never a search through the
// names in use (which took a quarter of a second per cancelled edit).
TEST_F(JobTrash, ANameTakenManyTimesCostsOneMoreTryNotASearch)
{
    const QString files = TrashFiles();
    const QString info = QFileInfo(files).absolutePath() + "/info";
    ASSERT_TRUE(QDir().mkpath(files) && QDir().mkpath(info));
    for (int n = 0; n < 10000; ++n) {
        const QString name = n == 0 ? QString("x.txt") : QString("x.txt-%1").arg(n, 4, 10, QChar('0'));
        Write(files + "/" + name, "");
        Write(info + "/" + name + ".trashinfo", "[Trash Info]\n");
    }
    const QString item = mRoot + "/x.txt";
    Write(item, "my edits");

    const travok::testing::SystemCallCount count = travok::testing::CountSystemCalls([&] {
        if (!JobFolders::MoveToTrash(item))
            ::_exit(1);
    });
    EXPECT_TRUE(count.completed) << "the move failed";
    EXPECT_LE(count.StatCalls(), 40);
    EXPECT_LE(count.All(), 400);
    EXPECT_FALSE(QFileInfo::exists(item));
    EXPECT_EQ(QDir(files).entryList(QDir::Files).size(), 10001);
    EXPECT_EQ(QDir(info).entryList(QDir::Files).size(), 10001);
}

// Where the Trash at the top of another file system is, as the case leaves that file system; empty:
// no Trash can take the item there.
struct TopTrashCase {
    const char* name;
    std::function<void(const QString& top)> prepare;
    std::function<QString(const QString& top)> trash;
};

void PrintTo(const TopTrashCase& trashCase, std::ostream* out)
{
    *out << trashCase.name;
}

class JobTrashOnAnotherFileSystem : public JobTrash, public ::testing::WithParamInterface<TopTrashCase> {};

// An item on another file system than the user's data goes to the Trash at the top of its own (never
// copied into the home Trash); where none can be used it stays where it is.
TEST_P(JobTrashOnAnotherFileSystem, GoesToTheTrashAtItsTop)
{
    travok::testing::RunOnSmallFileSystem(1 << 20, [&](const std::string& disk) {
        const QString top = QString::fromStdString(disk);
        GetParam().prepare(top);
        const QString item = top + "/Documents/r.pdf";
        Write(item, "my edits");
        QString inTrash;
        const QString trash = GetParam().trash(top);
        EXPECT_EQ(JobFolders::MoveToTrash(item, &inTrash), !trash.isEmpty());
        if (trash.isEmpty()) {
            EXPECT_EQ(ReadAll(item), "my edits");
            return;
        }
        EXPECT_EQ(inTrash, trash + "/files/r.pdf");
        EXPECT_EQ(ReadAll(inTrash), "my edits");
        EXPECT_TRUE(ReadAll(trash + "/info/r.pdf.trashinfo")
                        .contains("\nPath=" + QUrl::toPercentEncoding(item, "/") + "\n"));
        EXPECT_EQ(QFileInfo(trash).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
    });
}

QString User()
{
    return QString::number(::getuid());
}

INSTANTIATE_TEST_SUITE_P(
    Tops, JobTrashOnAnotherFileSystem,
    ::testing::Values(TopTrashCase{"NoTrashYet", [](const QString&) {},
                                   [](const QString& top) { return top + "/.Trash-" + User(); }},
                      TopTrashCase{"ASharedStickyTrash",
                                   [](const QString& top) {
                                       QDir().mkdir(top + "/.Trash");
                                       ::chmod(QFile::encodeName(top + "/.Trash").constData(), 01777);
                                   },
                                   [](const QString& top) { return top + "/.Trash/" + User(); }},
                      TopTrashCase{"ASharedTrashWithoutTheStickyBit",
                                   [](const QString& top) {
                                       QDir().mkdir(top + "/.Trash");
                                       ::chmod(QFile::encodeName(top + "/.Trash").constData(), 0777);
                                   },
                                   [](const QString& top) { return top + "/.Trash-" + User(); }},
                      TopTrashCase{"ALinkInPlaceOfTheUsersTrash",
                                   [](const QString& top) {
                                       QDir().mkdir(top + "/elsewhere");
                                       QFile::link(top + "/elsewhere", top + "/.Trash-" + User());
                                   },
                                   [](const QString&) { return QString(); }}),
    [](const ::testing::TestParamInfo<TopTrashCase>& info) { return std::string(info.param.name); });

}  // namespace
