// The Qt front over a recording implementation: what reaches the implementation, and the front's
// own work.
#include "crashreporter/ftp/GNFtpConnectionImp.h"
#include "crashreporter/ftp/GNFtpConnectionQt.h"
#include "crashreporter/ftp/GNFtpFactory.h"
#include "crashreporter/ftp/GNFtpLibrary.h"
#include "foundation/core/GUTF8Encoding.h"
#include "network/GNErrorIDs.h"
#include "network/GNException.h"
#include "testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <string>
#include <vector>

namespace {

// Copies the buffer's bytes by its length rather than up to a terminator, so bytes such as 0x01 or
// 0xFF survive in the recorded call and can be compared exactly.
std::string Bytes(const GBuffer& inBuffer)
{
    return std::string(reinterpret_cast<const char*>(inBuffer.GetData()),
                       static_cast<std::size_t>(inBuffer.GetLength()));
}

// Renders the path's system form as UTF-8 bytes, so a recorded call shows exactly which local path
// reached the implementation, including whether an accent arrived composed or decomposed.
std::string Path(const GPathName& inPath)
{
    GBuffer bytes;
    inPath.GetSystemPath().ConvertTo(bytes, GUTF8Encoding::GetDefault());
    return Bytes(bytes);
}

// Shared log for every recording class: each recorded call appends one line. SetUp clears it, and
// tests clear it again after constructing a front when only the later calls matter.
std::vector<std::string> gCalls;
// When true, DownloadToUniqueFile sets its out-path and then throws, so a test can see whether the
// front passes that path back to the caller on failure.
bool gFailDownloads = false;

// Stands in for the real implementation. The methods the tests check push one line naming their
// arguments. The rest do nothing or return fixed values: IsConnected false, GetServerType -1,
// GetCurrentFolder fixed non-ASCII bytes.
class RecordingConnection : public GNFtpConnectionImp {
public:
    // Recording "destroyed" lets a test see that the front deletes its implementation when the
    // front goes out of scope.
    ~RecordingConnection() override { gCalls.push_back("destroyed"); }
    void SetOption(int32 inOption, const GBuffer& inValue) override
    {
        gCalls.push_back("SetOption " + std::to_string(inOption) + " " + Bytes(inValue));
    }
    bool IsConnected() override { return false; }
    void Connect(const GBuffer& inHost, const GBuffer& inUser, const GBuffer& inPassword, int32 inTimeout,
                 int32 inPort) override
    {
        gCalls.push_back("Connect " + Bytes(inHost) + " " + Bytes(inUser) + " " + Bytes(inPassword) + " "
                         + std::to_string(inTimeout) + " " + std::to_string(inPort));
    }
    // Records only the host and the key file; the other parameters are unnamed and ignored.
    void ConnectWithKey(const GBuffer& inHost, const GBuffer&, int32, const GBuffer& inKeyFile,
                        const GBuffer&, int32, int32) override
    {
        gCalls.push_back("ConnectWithKey " + Bytes(inHost) + " " + Bytes(inKeyFile));
    }
    void LogOff() override { gCalls.push_back("LogOff"); }
    int32 SetPassive(bool inPassive) override
    {
        gCalls.push_back(std::string("SetPassive ") + (inPassive ? "1" : "0"));
        return 0;
    }
    void Interrupt() override { gCalls.push_back("Interrupt"); }
    // Hands exactly one entry, named "listed", to the receiver before returning, so a test can
    // check where the front puts it.
    void ListFolder(const GBuffer& inPath, GNFtpItemCallback* inReceiver) override
    {
        gCalls.push_back("ListFolder " + Bytes(inPath));
        GNFtpItem item;
        item.mName = "listed";
        inReceiver->OnItem(item);
    }
    void SetFirewall(uint8, const GBuffer&, const GBuffer&, const GBuffer&, uint16) override {}
    int64 GetFolderSize(const GBuffer&) override { return 0; }
    void DeleteItem(const GBuffer&, bool) override {}
    void DeleteFile(const GBuffer&, bool) override {}
    void DeleteFolder(const GBuffer&, bool) override {}
    void RemoveFolder(const GBuffer&) override {}
    void Rename(const GBuffer& inPath, const GBuffer& inNewName) override
    {
        gCalls.push_back("Rename " + Bytes(inPath) + " " + Bytes(inNewName));
    }
    void MakeFolder(const GBuffer&) override {}
    void Upload(const GBuffer& inPath, const GPathName& inLocalFile, int32 inOffset) override
    {
        gCalls.push_back("Upload " + Bytes(inPath) + " " + Path(inLocalFile) + " "
                         + std::to_string(inOffset));
    }
    void UploadWithProgress(const GBuffer&, const GPathName&, GProgressor*) override {}
    void Download(const GBuffer& inPath, const GPathName& inLocalFile, bool inOverwrite) override
    {
        gCalls.push_back("Download " + Bytes(inPath) + " " + Path(inLocalFile) + (inOverwrite ? " 1" : " 0"));
    }
    // The out-path is written before the throw, so even a failing call has changed its own output.
    // This lets the test check that the front does not copy it on.
    void DownloadToUniqueFile(const GBuffer&, const GPathName&, GPathName& outCreatedFile) override
    {
        outCreatedFile = GPathName("/tmp/created");
        if (gFailDownloads)
            throw GNException(GNErrorID::kCannotReadFromServer);
    }
    void DownloadWithProgress(const GBuffer&, const GPathName&, GProgressor*) override {}
    bool IsFile(const GBuffer&) override { return false; }
    bool IsFolder(const GBuffer&) override { return false; }
    bool IsEmptyFolder(const GBuffer&) override { return false; }
    bool Exists(const GBuffer&) override { return false; }
    void SetCurrentFolder(const GBuffer&) override {}
    // Returns bytes that are not plain ASCII, so the test can see they come back from the front
    // unchanged.
    GBuffer GetCurrentFolder() override { return GBuffer("/f\xC3\xA9"); }
    void SetProgressor(GProgressor*) override {}
    void FinishProgress() override {}
    void AddLog(GNFtpConnectionLog*) override {}
    void RemoveLog(GNFtpConnectionLog*) override {}
    int32 GetServerType() override { return -1; }
    int64 GetFileSize(const GBuffer&) override { return 0; }
    void SetUseWindowsMessages(bool) override {}
    void SetUseInternalSecurityAPI(bool inOn) override
    {
        gCalls.push_back(std::string("SetUseInternalSecurityAPI ") + (inOn ? "1" : "0"));
    }
    void SetTextOption1(const GBuffer&) override {}
    void SetTextOption2(const GBuffer&) override {}
    void SetTextOption3(const GBuffer&) override {}
    void SetTextOption4(const GBuffer&) override {}
    void SetTextOption5(const GBuffer&) override {}
    void SetSSLEnabledProtocols(int32) override {}
    void SetSSLEnabledCipherSuites(const GBuffer&) override {}
    void SetAcceptAnyCertificate(bool inAccept) override
    {
        gCalls.push_back(std::string("SetAcceptAnyCertificate ") + (inAccept ? "1" : "0"));
    }
};

// Records whether the front asked for ftp or ftps, then hands out a new RecordingConnection, which
// the front owns and destroys.
class RecordingFactory : public GNFtpFactory {
public:
    GNFtpConnectionImp* Create(bool inFtps) override
    {
        gCalls.push_back(std::string("Create ") + (inFtps ? "ftps" : "ftp"));
        return new RecordingConnection;
    }
};

class FtpConnectionFront : public ::testing::Test {
protected:
    // Each test starts with an empty log, downloads that succeed, and a fresh recording factory.
    // TearDown sets the factory to nullptr so later tests do not see it.
    void SetUp() override
    {
        gCalls.clear();
        gFailDownloads = false;
        GNFtpSetFactory(new RecordingFactory);
    }
    void TearDown() override { GNFtpSetFactory(nullptr); }
};

// Each scoped block creates and destroys one front, which gives the Create/destroyed pairs in that
// order. Type 1 must throw kUnsupportedServerType without asking the factory, so the log stays
// empty.
TEST_F(FtpConnectionFront, ServerTypesZeroAndTwoAskTheFactory)
{
    {
        GNFtpConnectionQt ftp(GNFtpConnectionQt::kFTP);
    }
    {
        GNFtpConnectionQt ftps(GNFtpConnectionQt::kFTPS);
    }
    EXPECT_EQ(gCalls, (std::vector<std::string>{"Create ftp", "destroyed", "Create ftps", "destroyed"}));
    gCalls.clear();
    try {
        GNFtpConnectionQt other(1);
        ADD_FAILURE();
    } catch (const GNException& failure) {
        EXPECT_EQ(failure.GetID(), GNErrorID::kUnsupportedServerType);
    }
    EXPECT_TRUE(gCalls.empty());
}

TEST_F(FtpConnectionFront, TextsTravelAsUtf8AndRemotePathsByteForByte)
{
    GNFtpConnectionQt ftp(GNFtpConnectionQt::kFTP);
    // Drops the "Create ftp" line the constructor recorded, so only the calls under test remain.
    gCalls.clear();
    // Host, user and password given as QString reach the implementation as UTF-8. The remote paths
    // in Rename, given as QByteArray, pass byte for byte, including bytes that are not valid
    // UTF-8.
    ftp.Connect(QString::fromUtf8("h\xC3\xB6st"), "user", "pw", 30, 21);
    ftp.Rename(QByteArray("a\xFF\x01"), QByteArray("b"));
    ftp.SetOption(0, "1");
    EXPECT_EQ(gCalls, (std::vector<std::string>{"Connect h\xC3\xB6st user pw 30 21", "Rename a\xFF\x01 b",
                                                "SetOption 0 1"}));
    EXPECT_EQ(ftp.GetCurrentFolder(), QByteArray("/f\xC3\xA9"));
}

TEST_F(FtpConnectionFront, UploadKeepsTheLocalPathDownloadComposesIt)
{
    GNFtpConnectionQt ftp(GNFtpConnectionQt::kFTP);
    gCalls.clear();
    // "é" decomposed: e and the combining acute accent.
    const QString decomposed = QString::fromUtf8("/tmp/e\xCC\x81.txt");
    // Upload gives the local path with its decomposed accent untouched, and offset 0 is recorded.
    // Download of the same path gives the composed form, and the overwrite flag comes through as
    // 1.
    ftp.Upload("r", decomposed);
    ftp.Download("r", decomposed, true);
    EXPECT_EQ(gCalls,
              (std::vector<std::string>{"Upload r /tmp/e\xCC\x81.txt 0", "Download r /tmp/\xC3\xA9.txt 1"}));
}

TEST_F(FtpConnectionFront, DownloadToFolderCleansTheNameAndGivesTheFullPath)
{
    GNFtpConnectionQt ftp(GNFtpConnectionQt::kFTP);
    gCalls.clear();
    // The literal is split because a hex escape takes as many hex digits as follow it: "\x01b"
    // would be the single byte 0x1B, not 0x01 followed by 'b'.
    QString name = QString::fromUtf8(
        "a\x01"
        "b.txt");
    // The control byte becomes an underscore and the name is joined to the folder. The caller's
    // name is then overwritten with the full path: "a\x01b.txt" in "/tmp/in" gives
    // "/tmp/in/a_b.txt".
    ftp.DownloadToFolder("remote", "/tmp/in", name, false);
    EXPECT_EQ(name, QString("/tmp/in/a_b.txt"));
    EXPECT_EQ(gCalls, (std::vector<std::string>{"Download remote /tmp/in/a_b.txt 0"}));
}

TEST_F(FtpConnectionFront, DownloadToFolderGivesThePathItDownloadsTo)
{
    GNFtpConnectionQt ftp(GNFtpConnectionQt::kFTP);
    gCalls.clear();
    // Cleaning the name decomposes "é"; the download goes to the composed form.
    QString name = QString::fromUtf8("caf\xC3\xA9.txt");
    ftp.DownloadToFolder("remote", "/tmp/in", name, false);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"Download remote /tmp/in/caf\xC3\xA9.txt 0"}));
    // The out-name equals the composed path actually downloaded to, not the decomposed form
    // produced while cleaning.
    EXPECT_EQ(name.toUtf8(), QByteArray("/tmp/in/caf\xC3\xA9.txt"));
}

TEST_F(FtpConnectionFront, DownloadToFolderRefusesNamesThatLeaveTheFolder)
{
    GNFtpConnectionQt ftp(GNFtpConnectionQt::kFTP);
    gCalls.clear();
    // Dot entries, the empty name and any name holding a slash are each refused with
    // kInvalidFileName. This holds even with overwrite true, and no call reaches the
    // implementation.
    for (const char* bad : {"..", ".", "", "../../etc/passwd", "a/b"}) {
        QString name = bad;
        try {
            ftp.DownloadToFolder("remote", "/tmp/in", name, true);
            ADD_FAILURE() << bad;
        } catch (const GNException& failure) {
            EXPECT_EQ(failure.GetID(), GNErrorID::kInvalidFileName) << bad;
        }
    }
    EXPECT_TRUE(gCalls.empty());
}

TEST_F(FtpConnectionFront, FailedUniqueDownloadLeavesTheCallersTextAlone)
{
    GNFtpConnectionQt ftp(GNFtpConnectionQt::kFTP);
    QString created = "before";
    // On success the created path replaces the caller's text. On failure the exception propagates
    // and the caller's text keeps "before", even though the implementation had already set its own
    // out-path.
    ftp.DownloadToUniqueFile("r", "/tmp", created);
    EXPECT_EQ(created, QString("/tmp/created"));
    gFailDownloads = true;
    created = "before";
    EXPECT_THROW(ftp.DownloadToUniqueFile("r", "/tmp", created), GNException);
    EXPECT_EQ(created, QString("before"));
}

TEST_F(FtpConnectionFront, ListIntoAListAppends)
{
    GNFtpConnectionQt ftp(GNFtpConnectionQt::kFTP);
    QList<GNFtpItem> items;
    GNFtpItem existing;
    existing.mName = "existing";
    items.append(existing);
    // The listed entry is appended after the existing one rather than replacing the list.
    ftp.ListFolder(QByteArray("/x"), items);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].mName, GBuffer("existing"));
    EXPECT_EQ(items[1].mName, GBuffer("listed"));
}

TEST_F(FtpConnectionFront, SettingsApplyByProtocol)
{
    GNFtpConnectionQt ftp(GNFtpConnectionQt::kFTPS);
    GNFtpConnectionSettings settings;
    settings.host = "h";
    settings.user = "u";
    settings.password = "p";
    settings.port = 990;
    settings.timeout = 10;
    settings.passive = false;
    settings.acceptAnyCertificate = true;

    settings.protocol = "FTPS";
    gCalls.clear();
    // For "FTPS", passive off, accept-any-certificate and the internal security API are set in
    // that order before Connect. For "ftp", only Connect is made, with the same host, credentials,
    // timeout and port.
    ftp.ConnectWithSettings(settings);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"SetPassive 0", "SetAcceptAnyCertificate 1",
                                                "SetUseInternalSecurityAPI 1", "Connect h u p 10 990"}));

    settings.protocol = "ftp";
    gCalls.clear();
    ftp.ConnectWithSettings(settings);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"Connect h u p 10 990"}));

    travok::testing::TemporaryFolder folder;
    settings.protocol = "SFTP";
    settings.authentication = "Public key";
    settings.keyFile = QString::fromStdString(folder.File("missing.key"));
    gCalls.clear();
    // With public-key authentication and no key file, the call returns without connecting and
    // without throwing; only SetUseInternalSecurityAPI is recorded.
    ftp.ConnectWithSettings(settings);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"SetUseInternalSecurityAPI 1"}));
    // Creates an empty key file. Its existence alone lets the next call reach ConnectWithKey with
    // that path.
    boost::filesystem::ofstream(folder.File("missing.key")).close();
    gCalls.clear();
    ftp.ConnectWithSettings(settings);
    // Only the last call is checked, since the calls before it are covered by the FTPS case above.
    EXPECT_EQ(gCalls.back(), "ConnectWithKey h " + folder.File("missing.key"));
}

}  // namespace
