#pragma once

#include "platform/ipworks/KitComponent.h"
#include "platform/ipworks/KitTable.h"
#include "platform/ipworks/ftp/FtpIo.h"
#include "platform/ipworks/ftp/FtpListingParser.h"
#include "platform/ipworks/ftp/FtpSession.h"

#include <cstdint>
#include <string>
#include <vector>

namespace IPWorksKit {

// The kit's FTP component: properties and methods by the numbers of IPWorks::FTPNumbers over an
// FtpSession, with the FTP events. Only the time-out property and the interrupt method may be used
// from another thread while a call runs.
//
// Stand-in choices: passive mode is on until property 24 turns it off; the data connection goes to
// the address the control connection reached, whatever a PASV reply names; transfers move the
// bytes as they are in both transfer modes; the firewall properties are kept, but a firewall kind
// other than 0 makes the log-on fail, since this kit connects directly only; "UseWindowsMessages",
// "UsePlatformCertVerification" and "UseInternalSecurityAPI" are kept without effect (certificates
// are always checked against OpenSSL's trusted store and then put to the certificate event).
class FtpComponent : public Component, private FtpSessionEvents {
public:
    explicit FtpComponent(const ComponentSetup& inSetup);
    ~FtpComponent() override;

    static const ComponentTable<FtpComponent>& Table();

private:
    // Runs one operation of the session; its failure becomes the call's result.
    template <class Work>
    int Run(Work&& inWork);

    int LogOn();
    int LogOff();
    int SetConnected(int inConnected);
    int SendCommand(const std::string& inCommand);
    int SetRemoteFolder(const std::string& inFolder);
    int SetTransferMode(int inMode);
    int64_t GetFileSize();
    int Upload();
    int Download();
    int List(FtpListingKind inKind);
    int RemoteCommand(const std::string& inVerb, const std::string& inArgument);
    int Rename(const std::string& inNewName);
    FtpTransferOptions TransferOptions(std::size_t inBufferSize) const;
    void RequireRemoteFile() const;

    void Raise(int inEvent, EventValues& ioValues);
    void OnConnectionStatus(const std::string& inEvent, int inCode,
                            const std::string& inDescription) override;
    void OnProtocolLine(Direction inDirection, const std::string& inLine) override;
    bool OnServerCertificate(const FtpCertificate& inCertificate) override;
    void OnTlsStatus(const std::string& inDescription) override;
    void OnStartTransfer(Direction inDirection) override;
    void OnTransfer(Direction inDirection, int64_t inBytes, int inPercent) override;
    void OnEndTransfer(Direction inDirection) override;
    void OnListingLine(const std::string& inLine) override;

    FtpIo mIo;
    FtpSession mSession{mIo, *this};

    std::string mHost;
    int mPort = 21;
    std::string mUser;
    std::string mPassword;
    std::string mRemoteFile;
    std::string mRemoteFolder;
    std::string mLocalFile;
    std::string mRestartOffset;
    bool mPassive = true;
    bool mOverwrite = false;
    int mTransferMode = 0;  // 0 leaves the server's, 1 ASCII, 2 binary
    bool mSecure = false;
    int mStartMode = 0;  // 1 implicit TLS, otherwise AUTH TLS when secure
    int mFirewallKind = 0;
    std::string mFirewallHost;
    std::string mFirewallUser;
    std::string mFirewallPassword;
    int mFirewallPort = 0;

    FtpListingKind mListingKind = FtpListingKind::kLong;
    std::vector<std::string> mListing;  // raw entries of the last listing

    // Settings.
    bool mInterruptImmediately = false;
    bool mCalculatePercentDone = false;
    bool mUseWindowsMessages = false;
    bool mUsePlatformCertVerification = false;
    bool mUseInternalSecurityAPI = false;
    bool mUseMLSD = false;
    bool mBlockConnectOnPassive = false;
    int mInBufferSize = 65536;
    int mOutBufferSize = 65536;
    int mSSLEnabledProtocols = 0;
    std::string mSSLEnabledCipherSuites;
};

}  // namespace IPWorksKit
