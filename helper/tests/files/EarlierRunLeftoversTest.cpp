#include "helper/files/EarlierRunLeftovers.h"
#include "helper/tests/files/FileTestSupport.h"
#include "testing/FuseFileSystems.h"

#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

using filetests::Folder;
using filetests::KilledCopyOf;
using filetests::MakeFolder;
using filetests::Names;
using filetests::WriteFile;

namespace {

// The download folder is the user's: a name there that merely begins like the helper's copies is the
// user's own, and a link in its place leads to a folder of the user's that the start never touches.
TEST(EarlierRunLeftovers, GoFromTheHelpersFoldersButTheUsersFilesStay)
{
    Folder folder;
    MakeFolder(folder.file("data/logs/.~#~_del_old_1a2b3"));
    WriteFile(folder.file("data/.~#~notes"), "half copied");
    MakeFolder(folder.file("download/.~download-0123"));
    WriteFile(folder.file("download/.~#~draft"), "the user's");
    WriteFile(folder.file("download/" + KilledCopyOf("job.pdf")), "half copied");
    Velmora::ClearEarlierRunLeftovers(folder.file("data"), folder.file("download"));
    EXPECT_EQ(Names(folder.file("data")), QStringList{"logs"});
    EXPECT_TRUE(Names(folder.file("data/logs")).isEmpty());
    EXPECT_EQ(Names(folder.file("download")), QStringList{".~#~draft"});

    MakeFolder(folder.file("precious"));
    WriteFile(folder.file("precious/.~#~draft"), "the user's");
    const QString copy = KilledCopyOf("a.txt");
    WriteFile(folder.file("precious/" + copy), "the user's too");
    MakeFolder(folder.file("precious/.~download-4567"));
    ASSERT_TRUE(QFile::link(folder.file("precious"), folder.file("linked")));
    Velmora::ClearEarlierRunLeftovers(folder.file("data"), folder.file("linked"));
    QStringList kept = Names(folder.file("precious"));
    kept.sort();
    QStringList all = {".~#~draft", ".~download-4567", copy};
    all.sort();
    EXPECT_EQ(kept, all);
}

// On a home that another machine reaches too (a share, here one folder mounted twice), that machine's
// helper may work on such parts, its processes and locks unseen here: they stay until they have not
// changed for long.
TEST(EarlierRunLeftovers, StayOnAShareWhileAnotherMachineMayWorkOnThem)
{
    travok::testing::RunOnFolderMountedTwice([](const std::string& inHere, const std::string&) {
        const QString home = QFile::decodeName(inHere.c_str());
        MakeFolder(home + "/data/logs/.~#~_del_old_1a2b3");
        WriteFile(home + "/data/.~#~notes", "half copied");
        MakeFolder(home + "/download/.~download-0123");
        const QString copy = KilledCopyOf("job.pdf");
        WriteFile(home + "/download/" + copy, "half copied");
        Velmora::ClearEarlierRunLeftovers(home + "/data", home + "/download");
        EXPECT_EQ(Names(home + "/data").size(), 2);
        EXPECT_EQ(Names(home + "/data/logs"), QStringList{".~#~_del_old_1a2b3"});
        QStringList kept = Names(home + "/download");
        kept.sort();
        QStringList all = {".~download-0123", copy};
        all.sort();
        EXPECT_EQ(kept, all);
    });
}

}  // namespace
