// The FTP library's remote file operations and downloads against a real FTP server.
#include "FtpServerFixture.h"

#include "foundation/core/GProgressor.h"
#include "network/GNErrorIDs.h"
#include "testing/ChildProcess.h"
#include "testing/FtpScriptPeer.h"
#include "testing/SmallFileSystem.h"

#include <boost/filesystem.hpp>

#include <QFileInfo>
#include <QSet>

#include <signal.h>

#include <atomic>
#include <thread>

namespace {

using namespace ftptest;
using travok::testing::FtpTestServerOptions;
namespace fs = boost::filesystem;

// Counts its changes, and may interrupt a connection at the first one.
class CountingProgressor : public GProgressor {
public:
    // Counts every OnValueChanged call, so a test can check that progress came more than once.
    int changes = 0;
    // Not owned; when set, the first change interrupts this connection, which the test sets to the
    // one doing the transfer.
    GNFtpConnectionQt* interrupt = nullptr;

protected:
    void OnValueChanged() override
    {
        ++changes;
        // Only the first change interrupts; any change after it is just counted.
        if (interrupt != nullptr && changes == 1)
            interrupt->Interrupt();
    }
};

// Stops the child it runs in at the first change, for the parent to look at what it left.
class PausingProgressor : public GProgressor {
public:
    // Holds a reference to the child's side, which must outlive this progressor.
    explicit PausingProgressor(travok::testing::ChildProcess::Side& ioChild) : mChild(ioChild) {}

protected:
    void OnValueChanged() override
    {
        // The first change signals the parent and blocks; in
        // KilledOverwritingDownloadLeavesTheEarlierFile the parent kills the child during this
        // wait, and mPaused keeps any later change from waiting again.
        if (!mPaused)
            mChild.ReadyAndWait();
        mPaused = true;
    }

private:
    travok::testing::ChildProcess::Side& mChild;
    bool mPaused = false;
};

QSet<QString> Names(const QList<GNFtpItem>& inItems)
{
    // A set, so the order and any duplicates in the listing don't matter to the comparison.
    QSet<QString> names;
    for (const GNFtpItem& item : inItems)
        names.insert(GBufferToQString(item.mName));
    return names;
}

// Returns a pointer into inItems, valid only while that list lives unchanged; nullptr when no item
// has exactly this name.
const GNFtpItem* Find(const QList<GNFtpItem>& inItems, const char* inName)
{
    for (const GNFtpItem& item : inItems) {
        if (item.mName == GBuffer(inName))
            return &item;
    }
    return nullptr;
}

std::vector<std::string> FolderNames(const std::string& inFolder)
{
    std::vector<std::string> names;
    // boost's directory_iterator throws when the folder can't be opened, so a missing folder fails
    // the test instead of giving an empty list.
    for (const auto& entry : fs::directory_iterator(inFolder))
        names.push_back(entry.path().filename().string());
    // Sorted so tests can compare against a fixed vector.
    std::sort(names.begin(), names.end());
    return names;
}

class FtpRemoteOperations : public FtpServerTest {
protected:
    // docs/a.txt (3 bytes), docs/my file.txt (5), docs/._a.txt (1), docs/sub/c.txt (7), empty/, dots/._x
    void MakeTree()
    {
        // create_directories makes the missing parents too, so docs exists before the files are
        // written into it.
        fs::create_directories(mHome.File("docs/sub"));
        fs::create_directories(mHome.File("empty"));
        fs::create_directories(mHome.File("dots"));
        WriteFile(mHome.File("docs/a.txt"), "abc");
        WriteFile(mHome.File("docs/my file.txt"), "12345");
        WriteFile(mHome.File("docs/._a.txt"), "x");
        WriteFile(mHome.File("docs/sub/c.txt"), "1234567");
        WriteFile(mHome.File("dots/._x"), "x");
    }
};

TEST_F(FtpRemoteOperations, ListsWithMlsdAndWithLongAndNameListings)
{
    MakeTree();
    GNFtpConnectionQt& ftp = Connected();
    // The same checks run once with option 0 at "0" and once at "1", so both listing paths must
    // give the same names, sizes, folder flags and times.
    for (const char* forbidMlsd : {"0", "1"}) {
        ftp.SetOption(0, forbidMlsd);
        QList<GNFtpItem> items;
        ftp.ListFolder("docs", items);
        EXPECT_EQ(Names(items), (QSet<QString>{"a.txt", "my file.txt", "sub"})) << forbidMlsd;
        const GNFtpItem* file = Find(items, "my file.txt");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->mSize, 5);
        EXPECT_FALSE(file->mIsFolder);
        // mFolder is the absolute "/docs" even though the relative "docs" was listed.
        EXPECT_EQ(file->mFolder, GBuffer("/docs"));
        EXPECT_TRUE(file->mModified.isValid()) << forbidMlsd;
        EXPECT_TRUE(Find(items, "sub")->mIsFolder);
    }
}

TEST_F(FtpRemoteOperations, SizesAFolderTreeWithoutItsCompanions)
{
    MakeTree();
    GNFtpConnectionQt& ftp = Connected();
    // 15 is 3 for docs/a.txt plus 5 for docs/my file.txt plus 7 for docs/sub/c.txt; the 1 byte of
    // the companion docs/._a.txt is not counted.
    EXPECT_EQ(ftp.GetFolderSize("docs"), 15);
    // An empty folder sizes to 0 and does not throw.
    EXPECT_EQ(ftp.GetFolderSize("empty"), 0);
}

// A lying listing names entries outside the folder: they count for nothing, as they are never
// deleted either.
TEST_F(FtpRemoteOperations, SizeLeavesOutNamesThatLeadOutOfTheFolder)
{
    // LIST and NLST both name three entries; only a.txt lies inside the folder, so its 5 bytes
    // count and the 1000 and 300 of the other two don't.
    travok::testing::FtpScriptPeer peer(
        R"({"LIST": [["150 Go", {"send": "-rw-r--r-- 1 u g 5 Jan 05 12:00 a.txt\r\n-rw-r--r-- 1 u g 1000 Jan 05 12:00 ../keep/precious.txt\r\n-rw-r--r-- 1 u g 300 Jan 05 12:00 /etc/passwd\r\n"}, "226 Done"]],
            "NLST": [["150 Go", {"send": "a.txt\r\n../keep/precious.txt\r\n/etc/passwd\r\n"}, "226 Done"]]})");
    GNFtpConnectionQt& ftp = Connection();
    // Connects to the scripted peer's port, so no fixture server is started.
    ftp.Connect("127.0.0.1", "tester", "secret", 30, peer.Port());
    EXPECT_EQ(ftp.GetFolderSize("tree"), 5);
}

TEST_F(FtpRemoteOperations, TellsFilesFoldersAndMissingItemsApart)
{
    MakeTree();
    GNFtpConnectionQt& ftp = Connected();
    EXPECT_TRUE(ftp.IsFile("docs/a.txt"));
    EXPECT_FALSE(ftp.IsFolder("docs/a.txt"));
    EXPECT_TRUE(ftp.IsFolder("/docs/sub"));
    EXPECT_FALSE(ftp.IsFile("docs/missing"));
    // A companion file exists but is not reported as a file, and a folder holding only a companion
    // (dots) counts as empty.
    EXPECT_TRUE(ftp.Exists("docs/._a.txt"));
    EXPECT_FALSE(ftp.IsFile("docs/._a.txt"));
    EXPECT_FALSE(ftp.Exists("missing"));
    EXPECT_TRUE(ftp.IsEmptyFolder("empty"));
    EXPECT_TRUE(ftp.IsEmptyFolder("dots"));
    EXPECT_FALSE(ftp.IsEmptyFolder("docs"));
    // A file is never an empty folder.
    EXPECT_FALSE(ftp.IsEmptyFolder("docs/a.txt"));
    EXPECT_EQ(ftp.GetFileSize("docs/sub/c.txt"), 7);
    // A missing file gives -1 instead of throwing.
    EXPECT_EQ(ftp.GetFileSize("docs/missing"), -1);
}

TEST_F(FtpRemoteOperations, MakesFoldersWithTheirMissingParents)
{
    fs::create_directories(mHome.File("x"));
    GNFtpConnectionQt& ftp = Connected();
    // x/y and x/y/z are both missing, so the parents are made along the way.
    ftp.MakeFolder("x/y/z");
    EXPECT_TRUE(fs::is_directory(mHome.File("x/y/z")));
    // Making a folder that already exists does not throw.
    ftp.MakeFolder("x/y/z");
    // A leading slash starts from the server root, not from x.
    ftp.MakeFolder("/p/q");
    EXPECT_TRUE(fs::is_directory(mHome.File("p/q")));
    // After SetCurrentFolder("x"), a relative name is made under x.
    ftp.SetCurrentFolder("x");
    ftp.MakeFolder("w");
    EXPECT_TRUE(fs::is_directory(mHome.File("x/w")));
}

TEST_F(FtpRemoteOperations, DeletesFilesAndTreesWithTheirCompanions)
{
    fs::create_directories(mHome.File("t/sub"));
    fs::create_directories(mHome.File("a"));
    for (const char* file :
         {"t/f", "t/._f", "t/sub/g", "t/sub/._g", "a/b.txt", "a/._b.txt", "a/c.txt", "a/._c.txt"})
        WriteFile(mHome.File(file), "x");
    GNFtpConnectionQt& ftp = Connected();
    // The second argument chooses whether the ._ companion goes too: true removes a/._b.txt, while
    // false leaves a/._c.txt, as the next check shows.
    ftp.DeleteFile("a/b.txt", true);
    ftp.DeleteFile("a/c.txt", false);
    EXPECT_EQ(FolderNames(mHome.File("a")), std::vector<std::string>{"._c.txt"});
    // The whole tree goes, companions in sub included, and t itself.
    ftp.DeleteFolder("t", true);
    EXPECT_FALSE(fs::exists(mHome.File("t")));
    // With its companion deleted, a holds nothing, so DeleteItem below removes an empty folder.
    ftp.DeleteFile("a/._c.txt", false);
    // Relative to the connection's folder, wherever the last operation left the server's.
    ftp.DeleteItem("a", true);
    EXPECT_FALSE(fs::exists(mHome.File("a")));
}

// A tree on the server that holds links out of it: tree/link -> ../keep and tree/filelink ->
// ../keep/precious.txt. pyftpdlib lists a link to a folder as a folder in MLSD ("type=dir"), and the
// client can enter it.
enum class LinkedDeletion { kFolderOfTheTree, kItemOfTheTree, kItemOfTheLink, kFolderOfTheLink };

// One deletion, its name (used as the test name suffix), and the value for option 0.
struct LinkedTreeCase {
    const char* name;
    LinkedDeletion deletion;
    const char* forbidMlsd;  // "0": MLSD listings, "1": LIST and NLST
};

class FtpLinkedTreeDeletion : public FtpServerTest, public ::testing::WithParamInterface<LinkedTreeCase> {};

TEST_P(FtpLinkedTreeDeletion, DeletesTheLinksButNothingTheyLeadTo)
{
    fs::create_directories(mHome.File("tree/sub"));
    fs::create_directories(mHome.File("keep/inner"));
    WriteFile(mHome.File("tree/f.txt"), "f");
    WriteFile(mHome.File("tree/sub/g.txt"), "g");
    WriteFile(mHome.File("keep/precious.txt"), "precious");
    WriteFile(mHome.File("keep/inner/deep.txt"), "deep");
    // create_symlink takes the target first, then the link; the targets are relative to tree, so
    // both point into keep in the server home.
    fs::create_symlink("../keep", mHome.File("tree/link"));
    fs::create_symlink("../keep/precious.txt", mHome.File("tree/filelink"));
    GNFtpConnectionQt& ftp = Connected();
    ftp.SetOption(0, GetParam().forbidMlsd);
    // DeleteFolder and DeleteItem are each tried on the whole tree and on the folder link itself.
    switch (GetParam().deletion) {
    case LinkedDeletion::kFolderOfTheTree:
        ftp.DeleteFolder("tree", true);
        break;
    case LinkedDeletion::kItemOfTheTree:
        ftp.DeleteItem("tree", true);
        break;
    case LinkedDeletion::kItemOfTheLink:
        ftp.DeleteItem("tree/link", true);
        break;
    case LinkedDeletion::kFolderOfTheLink:
        ftp.DeleteFolder("tree/link", true);
        break;
    }
    // keep and all under it survive in every case, so no deletion went through a link into keep.
    EXPECT_EQ(ReadFile(mHome.File("keep/precious.txt")), "precious");
    EXPECT_EQ(ReadFile(mHome.File("keep/inner/deep.txt")), "deep");
    // The folder link is gone in all four cases, either with the tree or as the item named.
    EXPECT_FALSE(fs::is_symlink(mHome.File("tree/link")));
    const bool wholeTree = GetParam().deletion == LinkedDeletion::kFolderOfTheTree
                           || GetParam().deletion == LinkedDeletion::kItemOfTheTree;
    EXPECT_EQ(fs::exists(mHome.File("tree")), !wholeTree);
    // For the two link deletions only the link goes: tree keeps f.txt, the file link and sub.
    if (!wholeTree) {
        EXPECT_EQ(FolderNames(mHome.File("tree")), (std::vector<std::string>{"f.txt", "filelink", "sub"}));
    }
}

// Each of the four deletions with option 0 at "0" and at "1", eight cases in all.
const LinkedTreeCase kLinkedTreeCases[] = {
    {"DeleteFolderOfTheTreeWithMlsd", LinkedDeletion::kFolderOfTheTree, "0"},
    {"DeleteFolderOfTheTreeWithoutMlsd", LinkedDeletion::kFolderOfTheTree, "1"},
    {"DeleteItemOfTheTreeWithMlsd", LinkedDeletion::kItemOfTheTree, "0"},
    {"DeleteItemOfTheTreeWithoutMlsd", LinkedDeletion::kItemOfTheTree, "1"},
    {"DeleteItemOfTheLinkWithMlsd", LinkedDeletion::kItemOfTheLink, "0"},
    {"DeleteItemOfTheLinkWithoutMlsd", LinkedDeletion::kItemOfTheLink, "1"},
    {"DeleteFolderOfTheLinkWithMlsd", LinkedDeletion::kFolderOfTheLink, "0"},
    {"DeleteFolderOfTheLinkWithoutMlsd", LinkedDeletion::kFolderOfTheLink, "1"},
};

// The third argument names each instance by its case, so a failure reads, e.g.,
// DeleteItemOfTheLinkWithMlsd.
INSTANTIATE_TEST_SUITE_P(Links, FtpLinkedTreeDeletion, ::testing::ValuesIn(kLinkedTreeCases),
                         [](const ::testing::TestParamInfo<LinkedTreeCase>& info) {
                             return info.param.name;
                         });

TEST_F(FtpRemoteOperations, RenamesInItsFolder)
{
    MakeTree();
    GNFtpConnectionQt& ftp = Connected();
    // A bare new name stays in the source's folder, docs.
    ftp.Rename("docs/a.txt", "renamed.txt");
    EXPECT_EQ(ReadFile(mHome.File("docs/renamed.txt")), "abc");
    // An empty new name neither throws nor moves the file.
    ftp.Rename("docs/renamed.txt", "");
    EXPECT_TRUE(fs::exists(mHome.File("docs/renamed.txt")));
    // Only the error id is checked here, not the message.
    const auto [id, message] = Failure([&] { ftp.Rename("docs/missing", "x"); });
    EXPECT_EQ(id, GNErrorID::kRemoteFileUnavailable);
}

TEST_F(FtpRemoteOperations, DownloadsWithProgress)
{
    WriteFile(mHome.File("d.bin"), Content(300000));
    GNFtpConnectionQt& ftp = Connected();
    CountingProgressor progressor;
    // With the maximum at the file size, a final value of 300000 means every byte was counted.
    progressor.SetMaximum(300000);
    ftp.DownloadWithProgress("d.bin", Local("d.bin"), &progressor);
    EXPECT_EQ(ReadFile(mLocal.File("d.bin")), Content(300000));
    EXPECT_EQ(progressor.GetValue(), 300000);
    // More than one change shows that progress came during the transfer and not only at its end.
    EXPECT_GT(progressor.changes, 1);

    // The progressor is reused; the failed download leaves no m.bin, so d.bin stays the only local
    // file.
    const auto [id, message] =
        Failure([&] { ftp.DownloadWithProgress("missing.bin", Local("m.bin"), &progressor); });
    EXPECT_EQ(id, GNErrorID::kRemoteFileUnavailable);
    EXPECT_EQ(FolderNames(mLocal.Path()), std::vector<std::string>{"d.bin"});
}

TEST_F(FtpRemoteOperations, InterruptedDownloadLeavesNothingAndTheNextOneCompletes)
{
    FtpTestServerOptions options;
    // At 512 KiB per second the 768 KiB file takes about 1.5 seconds, so the interrupt at the
    // first progress change comes while data is still arriving.
    options.bytesPerSecond = 512 * 1024;
    StartServer(options);
    const std::string content = Content(768 * 1024);
    WriteFile(mHome.File("d.bin"), content);
    GNFtpConnectionQt& ftp = Connected();
    CountingProgressor progressor;
    // The interrupt is made from inside the download's own progress callback.
    progressor.interrupt = &ftp;
    const auto [id, message] =
        Failure([&] { ftp.DownloadWithProgress("d.bin", Local("d.bin"), &progressor); });
    EXPECT_EQ(id, GNErrorID::kOperationAborted);
    EXPECT_EQ(message, QString("Operation aborted by user"));
    // After the abort nothing at all, not even a partial file, stays in the local folder.
    EXPECT_TRUE(FolderNames(mLocal.Path()).empty());

    // The same connection then downloads the whole file.
    ftp.Download("d.bin", Local("d.bin"), false);
    EXPECT_EQ(ReadFile(mLocal.File("d.bin")), content);
}

// A download over an earlier local file that fails: the earlier file stays as it was, and nothing
// else is left beside it. An empty script means the real server, which has no such file.
struct FailedOverwriteCase {
    const char* name;
    const char* script;
    // The GNErrorID that the download must throw.
    int32 id;
};

class FtpFailedOverwrite : public FtpServerTest, public ::testing::WithParamInterface<FailedOverwriteCase> {};

TEST_P(FtpFailedOverwrite, KeepsTheEarlierFile)
{
    std::unique_ptr<travok::testing::FtpScriptPeer> peer;
    // An empty script starts no peer and uses the real server, where a.bin does not exist.
    if (*GetParam().script != '\0') {
        peer = std::make_unique<travok::testing::FtpScriptPeer>(GetParam().script);
        Connection().Connect("127.0.0.1", "tester", "secret", 30, peer->Port());
    } else {
        Connected();
    }
    WriteFile(mLocal.File("a.bin"), "earlier");
    // Both branches leave mConnection set, so the download goes through it.
    EXPECT_EQ(Failure([&] { mConnection->Download("a.bin", Local("a.bin"), true); }).first, GetParam().id);
    EXPECT_EQ(ReadFile(mLocal.File("a.bin")), "earlier");
    // Besides a.bin nothing is left, such as a partial file.
    EXPECT_EQ(FolderNames(mLocal.Path()), std::vector<std::string>{"a.bin"});
}

// In ShorterThanItsSize, SIZE announces 1000 bytes but only 10 arrive before 226, which must still
// fail.
const FailedOverwriteCase kFailedOverwriteCases[] = {
    {"MissingRemoteFile", "", GNErrorID::kRemoteFileUnavailable},
    {"BrokenAfterTenBytes", R"({"RETR /a.bin": [["150 Go", {"send": "0123456789", "reset": true}]]})",
     GNErrorID::kDataInterfaceError},
    {"EndedByTheServerAfterTenBytes",
     R"({"RETR /a.bin": [["150 Go", {"send": "0123456789"}, "426 Broken"]]})", GNErrorID::kFTPProtocolError},
    {"ShorterThanItsSize",
     R"({"SIZE /a.bin": [["213 1000"]], "RETR /a.bin": [["150 Go", {"send": "0123456789"}, "226 Done"]]})",
     GNErrorID::kDataInterfaceError},
};

INSTANTIATE_TEST_SUITE_P(Downloads, FtpFailedOverwrite, ::testing::ValuesIn(kFailedOverwriteCases),
                         [](const ::testing::TestParamInfo<FailedOverwriteCase>& info) {
                             return info.param.name;
                         });

// What went wrong is in the message, beyond the kind of failure.
TEST_F(FtpRemoteOperations, ShortTransferSaysHowMuchCame)
{
    // SIZE says 1000 and RETR sends 10 bytes then 226, so the message reports 10 of 1000.
    travok::testing::FtpScriptPeer peer(
        R"({"SIZE /a.bin": [["213 1000"]], "RETR /a.bin": [["150 Go", {"send": "0123456789"}, "226 Done"]]})");
    Connection().Connect("127.0.0.1", "tester", "secret", 30, peer.Port());
    EXPECT_EQ(Failure([&] { mConnection->Download("a.bin", Local("a.bin"), true); }),
              std::make_pair(GNErrorID::kDataInterfaceError,
                             QString("Data interface error: The transfer ended after 10 of 1000 bytes")));
}

// A 425 to a transfer in passive mode is the server's refusal of that data connection (one that
// requires its TLS session resumed), not a server without passive mode.
TEST_F(FtpRemoteOperations, RefusedDataConnectionQuotesTheServersReply)
{
    // The peer answers RETR with a 425 at once; the message quotes that whole reply after the
    // error's own text.
    travok::testing::FtpScriptPeer peer(
        R"({"RETR /a.bin": [["425 Unable to build data connection: TLS session of data connection not resumed"]]})");
    Connection().Connect("127.0.0.1", "tester", "secret", 30, peer.Port());
    EXPECT_EQ(
        Failure([&] { mConnection->Download("a.bin", Local("a.bin"), true); }),
        std::make_pair(GNErrorID::kFTPProtocolError,
                       QString("FTP protocol error: 425 Unable to build data connection: TLS session of "
                               "data connection not resumed")));
}

TEST_F(FtpRemoteOperations, ReplyThatIsNoReplySaysWhatCame)
{
    // 021 is not a valid reply code, so the line is quoted as no reply.
    travok::testing::FtpScriptPeer peer(R"({"RETR /a.bin": [["021 x"]]})");
    Connection().Connect("127.0.0.1", "tester", "secret", 30, peer.Port());
    EXPECT_EQ(Failure([&] { mConnection->Download("a.bin", Local("a.bin"), true); }),
              std::make_pair(GNErrorID::kCommunicationError,
                             QString("Communication error: The server sent a line that is no reply: 021 x")));
}

TEST_F(FtpRemoteOperations, ListingOverTheCapSaysSo)
{
    travok::testing::FtpScriptPeer peer(
        R"({"LIST": [["150 Go", {"send": "x\r\n", "repeat": 100001}, "226 Done"]]})");
    Connection().Connect("127.0.0.1", "tester", "secret", 30, peer.Port());
    QList<GNFtpItem> items;
    EXPECT_EQ(
        Failure([&] { mConnection->ListFolder("docs", items); }),
        std::make_pair(GNErrorID::kCommunicationError,
                       QString("Communication error: The server sent a listing of more than 100000 lines")));
}

TEST_F(FtpRemoteOperations, DownloadOntoAFullDiskSaysWhyAndKeepsTheEarlierFile)
{
    // 16 bytes repeated 65536 times make 1 MiB, four times the 256 KiB file system, so writing
    // runs out of space.
    travok::testing::FtpScriptPeer peer(
        R"({"RETR /a.bin": [["150 Go", {"send": "0123456789abcdef", "repeat": 65536}, "226 Done"]]})");
    // The lambda gets the folder of a 256 KiB file system to work in.
    travok::testing::RunOnSmallFileSystem(256 * 1024, [&](const std::string& inFolder) {
        const std::string target = inFolder + "/a.bin";
        WriteFile(target, "earlier");
        Connection().Connect("127.0.0.1", "tester", "secret", 30, peer.Port());
        const auto [id, message] =
            Failure([&] { mConnection->Download("a.bin", QString::fromStdString(target), true); });
        EXPECT_EQ(id, GNErrorID::kLocalFileError);
        EXPECT_EQ(message, QString::fromStdString("Local file error: Unable to write the local file " + target
                                                  + ": No space left on device"));
        EXPECT_EQ(ReadFile(target), "earlier");
        EXPECT_EQ(FolderNames(inFolder), std::vector<std::string>{"a.bin"});
        // The connection is dropped here, while the small file system still exists.
        mConnection.reset();
    });
}

TEST_F(FtpRemoteOperations, KilledOverwritingDownloadLeavesTheEarlierFile)
{
    FtpTestServerOptions options;
    // At 256 KiB per second the 1 MiB file takes about four seconds, leaving time to kill the
    // child after its first progress change.
    options.bytesPerSecond = 256 * 1024;
    StartServer(options);
    WriteFile(mHome.File("d.bin"), Content(1 << 20));
    WriteFile(mLocal.File("d.bin"), "earlier");
    // The download runs in a child process so it can be killed midway; the child pauses at its
    // first progress change.
    travok::testing::ChildProcess child([&](travok::testing::ChildProcess::Side& ioChild) {
        GNFtpConnectionQt& ftp = Connected();
        PausingProgressor progressor(ioChild);
        progressor.SetMaximum(1 << 20);
        ftp.SetProgressor(&progressor);
        ftp.Download("d.bin", Local("d.bin"), true);
        return 0;
    });
    // Returns once the child's progressor has called ReadyAndWait.
    ASSERT_TRUE(child.AwaitReady());
    ASSERT_EQ(kill(child.Pid(), SIGKILL), 0);
    // The killed child's Wait gives -1.
    EXPECT_EQ(child.Wait(), -1);
    EXPECT_EQ(ReadFile(mLocal.File("d.bin")), "earlier");
    // What had arrived lies beside it under a hidden name.
    const std::vector<std::string> names = FolderNames(mLocal.Path());
    ASSERT_EQ(names.size(), 2u);
    // The partial file's name starts with a dot, "d.bin" and a dot; since '.' sorts before 'd' it
    // comes first.
    EXPECT_EQ(names[0].substr(0, 7), ".d.bin.");
}

// A data connection that the server breaks (a reset) gives the kit's data interface error, 147.
struct BrokenDataCase {
    const char* name;
    const char* script;
    int32 id;
    // How many RETR commands the peer must see: 2 when the first transfer broke before any byte, 1
    // when bytes had come.
    std::size_t retrievals;
    // The local folder's sorted names afterwards.
    std::vector<std::string> files;
};

class FtpBrokenDataConnection : public FtpServerTest, public ::testing::WithParamInterface<BrokenDataCase> {};

TEST_P(FtpBrokenDataConnection, IsTriedOnceMoreOnlyWhenNothingArrived)
{
    travok::testing::FtpScriptPeer peer(GetParam().script);
    GNFtpConnectionQt& ftp = Connection();
    ftp.Connect("127.0.0.1", "tester", "secret", 30, peer.Port());
    EXPECT_EQ(Failure([&] { ftp.Download("a.bin", Local("a.bin"), false); }).first, GetParam().id);
    const std::vector<std::string> commands = peer.Commands();
    // Counts the exact "RETR /a.bin" commands the peer received, which shows whether the download
    // was tried again.
    EXPECT_EQ(std::size_t(std::count(commands.begin(), commands.end(), "RETR /a.bin")),
              GetParam().retrievals);
    EXPECT_EQ(FolderNames(mLocal.Path()), GetParam().files);
}

// BeforeAnyByte expects id 0: the second RETR gets "whole" with 226, so Failure returns 0 and
// a.bin exists.
const BrokenDataCase kBrokenDataCases[] = {
    {"BeforeAnyByte",
     R"({"RETR /a.bin": [["150 Go", {"send": "", "reset": true}], ["150 Go", {"send": "whole"}, "226 Done"]]})",
     0,
     2,
     {"a.bin"}},
    // 16 MiB: the reset comes only after the client has read part of it.
    {"AfterSomeBytes",
     R"({"RETR /a.bin": [["150 Go", {"send": "0123456789abcdef", "repeat": 1048576, "reset": true}],
                         ["150 Go", {"send": "whole"}, "226 Done"]]})",
     GNErrorID::kDataInterfaceError,
     1,
     {}},
};

INSTANTIATE_TEST_SUITE_P(Downloads, FtpBrokenDataConnection, ::testing::ValuesIn(kBrokenDataCases),
                         [](const ::testing::TestParamInfo<BrokenDataCase>& info) {
                             return info.param.name;
                         });

TEST_F(FtpRemoteOperations, DownloadsIntoAUniqueFileOfTheRemoteName)
{
    WriteFile(mHome.File("r.txt"), "remote");
    WriteFile(mLocal.File("r.txt"), "local");
    GNFtpConnectionQt& ftp = Connected();
    QString created;
    // r.txt is already in the local folder, so the file gets another name, returned in created,
    // and the earlier r.txt keeps "local".
    ftp.DownloadToUniqueFile("r.txt", QString::fromStdString(mLocal.Path()), created);
    EXPECT_NE(created, Local("r.txt"));
    EXPECT_EQ(ReadFile(created.toStdString()), "remote");
    EXPECT_EQ(ReadFile(mLocal.File("r.txt")), "local");

    // A remote name that would leave the folder makes no file at all.
    for (const char* path : {"docs/..", "/"}) {
        created.clear();
        const auto [id, message] =
            Failure([&] { ftp.DownloadToUniqueFile(path, QString::fromStdString(mLocal.Path()), created); });
        EXPECT_EQ(id, GNErrorID::kInvalidFileName) << path;
    }
    // Still only r.txt and the one unique file: the two failed calls made no file.
    EXPECT_EQ(FolderNames(mLocal.Path()).size(), 2u);
}

TEST_F(FtpRemoteOperations, DownloadsIntoAFolderUnderACleanName)
{
    WriteFile(mHome.File("r.txt"), "remote");
    GNFtpConnectionQt& ftp = Connected();
    QString name = "r\x01.txt";
    // name is both the name asked for and, on return, the full local path; its \x01 comes back as
    // "_".
    ftp.DownloadToFolder("r.txt", QString::fromStdString(mLocal.Path()), name, false);
    EXPECT_EQ(name, Local("r_.txt"));
    EXPECT_EQ(ReadFile(mLocal.File("r_.txt")), "remote");
}

TEST_F(FtpRemoteOperations, DownloadIntoAFolderGivesThePathOfTheFileItWrote)
{
    WriteFile(mHome.File("r.txt"), "remote");
    GNFtpConnectionQt& ftp = Connected();
    // "é" composed and decomposed: the name on disk is one of them, the answer names that file.
    for (const char* given : {"caf\xC3\xA9.txt", "cafe\xCC\x81.txt"}) {
        QString name = QString::fromUtf8(given);
        ftp.DownloadToFolder("r.txt", QString::fromStdString(mLocal.Path()), name, true);
        EXPECT_TRUE(QFileInfo(name).isFile()) << given;
        EXPECT_EQ(ReadFile(name.toStdString()), "remote") << given;
        // After both spellings the folder holds one file, so both forms lead to the same file on
        // disk.
        EXPECT_EQ(FolderNames(mLocal.Path()).size(), 1u) << given;
    }
}

TEST_F(FtpRemoteOperations, UploadsWithProgressIntoTheFolderOfAnAddress)
{
    WriteFile(mLocal.File("a.txt"), Content(100000));
    GNFtpConnectionQt& ftp = Connected();
    CountingProgressor progressor;
    ftp.UploadWithProgress("ftp://ftp.example/in/a.txt", Local("a.txt"), &progressor);
    EXPECT_EQ(ReadFile(mHome.File("in/a.txt")), Content(100000));
    // No SetMaximum here: the check only needs value and maximum to end equal.
    EXPECT_EQ(progressor.GetValue(), progressor.GetMaximum());
}

}  // namespace
