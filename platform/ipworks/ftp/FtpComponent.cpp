/*
 * Exposes an FTP client as a numbered component: the tables map property, method and event numbers
 * onto an FtpSession and an FtpIo. Property setters mostly store values in members, which log-on
 * and the transfers read later; some setters act on the server at once when connected. Each server
 * operation goes through Run, which starts the FtpIo operation and turns thrown failures into
 * result codes. The session reports back through the On… methods, which raise events; a handler
 * that returns non-zero throws out of the session and ends the operation.
 */
#include "platform/ipworks/ftp/FtpComponent.h"

#include "platform/ipworks/IPWorksNumbers.h"
#include "platform/ipworks/ftp/FtpResultCodes.h"

#include <boost/system/system_error.hpp>

#include <algorithm>
#include <cctype>

namespace IPWorksKit {

namespace {

namespace Property = IPWorks::FTPNumbers::Property;
namespace Method = IPWorks::FTPNumbers::Method;
namespace Event = IPWorks::FTPNumbers::Event;
using C = FtpComponent;

// 16 MiB (16 << 20 = 16777216 bytes), the upper limit for the transfer buffer settings.
constexpr int kMaximumBuffer = 16 << 20;

// A decimal offset; anything else (an empty text included) is 0.
int64_t OffsetOf(const std::string& inText)
{
    // Allows at most 18 digits so that std::stoll cannot overflow. For example, "1024" gives 1024,
    // while "-5" and "1k" give 0.
    if (inText.empty() || inText.size() > 18 || !std::all_of(inText.begin(), inText.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c));
        }))
        return 0;
    return std::stoll(inText);
}

std::size_t BufferSize(int inSetting)
{
    // Example: a setting of 0 gives a 1-byte buffer, and 100000000 gives 16777216.
    return static_cast<std::size_t>(std::clamp(inSetting, 1, kMaximumBuffer));
}

// A text property kept in a member.
PropertyEntry<C> Stored(int inNumber, std::string C::*inMember, bool inReadable = true)
{
    // When inReadable is false the property gets no getter. The passwords use this.
    return TextProperty<C>(
        inNumber,
        [inMember](C& c, const std::string& v) {
            c.*inMember = v;
            return c.Succeed();
        },
        inReadable ? std::function<std::string(C&)>([inMember](C& c) { return c.*inMember; }) : nullptr);
}

PropertyEntry<C> StoredInt(int inNumber, int C::*inMember)
{
    return IntProperty<C>(
        inNumber,
        [inMember](C& c, int v) {
            c.*inMember = v;
            return c.Succeed();
        },
        [inMember](C& c) { return c.*inMember; });
}

PropertyEntry<C> StoredBool(int inNumber, bool C::*inMember)
{
    return IntProperty<C>(
        inNumber,
        [inMember](C& c, int v) {
            // Any non-zero value is stored as true.
            c.*inMember = v != 0;
            return c.Succeed();
        },
        [inMember](C& c) { return c.*inMember ? 1 : 0; });
}

}  // namespace

FtpComponent::FtpComponent(const ComponentSetup& inSetup) : Component(inSetup)
{
    // Each setting is bound to the member that log-on, Run and the transfers read.
    Settings& settings = GetSettings();
    settings.AddBool("InterruptImmediately", mInterruptImmediately);
    settings.AddBool("CalculatePercentDone", mCalculatePercentDone);
    settings.AddBool("UseWindowsMessages", mUseWindowsMessages);
    settings.AddBool("UsePlatformCertVerification", mUsePlatformCertVerification);
    settings.AddBool("UseInternalSecurityAPI", mUseInternalSecurityAPI);
    settings.AddBool("UseMLSD", mUseMLSD);
    settings.AddBool("BlockConnectOnPASV", mBlockConnectOnPassive);
    settings.AddInt("InBufferSize", mInBufferSize);
    settings.AddInt("OutBufferSize", mOutBufferSize);
    settings.AddInt("SSLEnabledProtocols", mSSLEnabledProtocols);
    settings.AddText("SSLEnabledCipherSuites", mSSLEnabledCipherSuites);
}

FtpComponent::~FtpComponent() = default;

const ComponentTable<FtpComponent>& FtpComponent::Table()
{
    // Built on the first call and shared by every instance afterwards.
    static const ComponentTable<C> sTable(
        {
            TextProperty<C>(
                Property::kCommand, [](C& c, const std::string& v) { return c.SendCommand(v); }, nullptr),
            IntProperty<C>(
                Property::kConnected, [](C& c, int v) { return c.SetConnected(v); },
                [](C& c) { return c.mSession.IsConnected() ? 1 : 0; }),
            IntProperty<C>(Property::kListingCount, nullptr,
                           [](C& c) { return static_cast<int>(c.mListing.size()); }),
            PropertyEntry<C>(Property::kListingEntry, IPWorks::ValueKind::kText, nullptr,
                             [](C& c, int inIndex) {
                                 // An out-of-range index records an error and returns an empty
                                 // value instead of throwing.
                                 if (inIndex < 0 || static_cast<std::size_t>(inIndex) >= c.mListing.size()) {
                                     c.Fail(IPWORKS_ERROR_INVALID_VALUE,
                                            "No listing entry " + std::to_string(inIndex));
                                     return PropertyValue();
                                 }
                                 return PropertyValue{c.mListing[static_cast<std::size_t>(inIndex)], 0};
                             }),
            Int64Property<C>(Property::kFileSize, nullptr, [](C& c) { return c.GetFileSize(); }),
            StoredInt(Property::kFirewallType, &C::mFirewallKind),
            Stored(Property::kFirewallHost, &C::mFirewallHost),
            Stored(Property::kFirewallPassword, &C::mFirewallPassword, false),
            StoredInt(Property::kFirewallPort, &C::mFirewallPort),
            Stored(Property::kFirewallUser, &C::mFirewallUser),
            Stored(Property::kLocalFile, &C::mLocalFile),
            StoredBool(Property::kOverwrite, &C::mOverwrite),
            StoredBool(Property::kPassive, &C::mPassive),
            Stored(Property::kPassword, &C::mPassword, false),
            Stored(Property::kRemoteFile, &C::mRemoteFile),
            Stored(Property::kRemoteHost, &C::mHost),
            TextProperty<C>(
                Property::kRemoteFolder, [](C& c, const std::string& v) { return c.SetRemoteFolder(v); },
                [](C& c) { return c.mRemoteFolder; }),
            IntProperty<C>(
                Property::kRemotePort,
                [](C& c, int v) {
                    // Rejected values leave the current port unchanged.
                    if (v <= 0 || v > 65535)
                        return c.Fail(FtpCode::kRemotePortZero,
                                      "The remote port must lie between 1 and 65535");
                    c.mPort = v;
                    return c.Succeed();
                },
                [](C& c) { return c.mPort; }),
            StoredBool(Property::kSecure, &C::mSecure),
            StoredInt(Property::kSSLStartMode, &C::mStartMode),
            Stored(Property::kRestartOffset, &C::mRestartOffset),
            // Interrupt raises the time-out from the other thread so that the cleanup is quick.
            IntProperty<C>(
                Property::kTimeout,
                [](C& c, int v) {
                    c.mIo.SetTimeoutSeconds(v);
                    return int(IPWORKS_OK);
                },
                [](C& c) { return c.mIo.TimeoutSeconds(); }, true),
            IntProperty<C>(
                Property::kTransferMode, [](C& c, int v) { return c.SetTransferMode(v); },
                [](C& c) { return c.mTransferMode; }),
            Stored(Property::kUser, &C::mUser),
        },
        {
            ConfigMethod<C>(Method::kConfig),
            {Method::kDeleteFile,
             [](C& c, MethodCall& call) { return c.RemoteCommand("DELE", call.Text(0)); }},
            {Method::kDownload, [](C& c, MethodCall&) { return c.Download(); }},
            {Method::kInterrupt,
             [](C& c, MethodCall&) {
                 c.mIo.Interrupt();
                 return int(IPWORKS_OK);
             },
             true},
            {Method::kListNames, [](C& c, MethodCall&) { return c.List(FtpListingKind::kNames); }},
            {Method::kListLong,
             [](C& c, MethodCall&) {
                 // The setting decides whether a long listing uses MLSD or the classic format.
                 return c.List(c.mUseMLSD ? FtpListingKind::kMachine : FtpListingKind::kLong);
             }},
            {Method::kLogOff, [](C& c, MethodCall&) { return c.LogOff(); }},
            {Method::kLogOn, [](C& c, MethodCall&) { return c.LogOn(); }},
            {Method::kMakeFolder,
             [](C& c, MethodCall& call) { return c.RemoteCommand("MKD", call.Text(0)); }},
            {Method::kRemoveFolder,
             [](C& c, MethodCall& call) { return c.RemoteCommand("RMD", call.Text(0)); }},
            {Method::kRename, [](C& c, MethodCall& call) { return c.Rename(call.Text(0)); }},
            {Method::kUpload, [](C& c, MethodCall&) { return c.Upload(); }},
        });
    return sTable;
}

template <class Work>
int FtpComponent::Run(Work&& inWork)
{
    // The interrupt setting is passed to the session on every run, so a changed setting applies
    // from the next operation.
    mIo.BeginOperation();
    mSession.SetInterruptImmediately(mInterruptImmediately);
    try {
        inWork();
        return Succeed();
    } catch (const FtpFailure& failure) {
        return Fail(failure.Code(), failure.what());
    } catch (const boost::system::system_error& failure) {
        // Exceptions of other types are not caught here and propagate to the caller.
        return Fail(FtpCodeOfError(failure.code()), failure.what());
    }
}

int FtpComponent::LogOn()
{
    return Run([this] {
        // A firewall kind other than 0 fails before any connection is tried.
        if (mFirewallKind != 0)
            throw FtpFailure(FtpCode::kFirewall, "Firewall kind " + std::to_string(mFirewallKind)
                                                     + " is not supported: this kit connects directly");
        FtpLogOnRequest request;
        request.host = mHost;
        request.port = mPort;
        request.user = mUser;
        request.password = mPassword;
        request.secure = mSecure;
        // A start mode of 1 means implicit TLS. Any other value is treated as explicit.
        request.implicitTls = mStartMode == 1;
        request.tls.enabledProtocols = mSSLEnabledProtocols;
        request.tls.cipherSuites = mSSLEnabledCipherSuites;
        mSession.LogOn(request);
        mSession.SetTransferType(mTransferMode);
        if (!mRemoteFolder.empty())
            mSession.Expect("CWD " + mRemoteFolder);
        // Reads the folder back from the server, so the property holds the server's actual path
        // even when no folder was given.
        mRemoteFolder = mSession.WorkingFolder();
    });
}

int FtpComponent::LogOff()
{
    return Run([this] { mSession.LogOff(); });
}

int FtpComponent::SetConnected(int inConnected)
{
    if (inConnected != 0)
        return mSession.IsConnected() ? Succeed() : LogOn();
    return Run([this] { mSession.Drop(); });
}

int FtpComponent::SendCommand(const std::string& inCommand)
{
    return Run([&] { mSession.Expect(inCommand); });
}

int FtpComponent::SetRemoteFolder(const std::string& inFolder)
{
    // An empty folder is stored even while connected. No CWD is sent for it, now or at the next
    // log-on.
    if (!mSession.IsConnected() || inFolder.empty()) {
        // Entered at the next log-on.
        mRemoteFolder = inFolder;
        return Succeed();
    }
    return Run([&] {
        mSession.Expect("CWD " + inFolder);
        mRemoteFolder = mSession.WorkingFolder();
    });
}

int FtpComponent::SetTransferMode(int inMode)
{
    // Kept even if the server rejects the type, so that the next log-on applies it again.
    mTransferMode = inMode;
    if (!mSession.IsConnected())
        return Succeed();
    return Run([&] { mSession.SetTransferType(inMode); });
}

int64_t FtpComponent::GetFileSize()
{
    // Remains -1 when the size query fails; the error is recorded by Run.
    int64_t size = -1;
    Run([&] {
        RequireRemoteFile();
        size = mSession.FileSize(mRemoteFile);
    });
    return size;
}

void FtpComponent::RequireRemoteFile() const
{
    if (mRemoteFile.empty())
        throw FtpFailure(FtpCode::kNoRemoteFile, "No remote file is given");
}

FtpTransferOptions FtpComponent::TransferOptions(std::size_t inBufferSize) const
{
    FtpTransferOptions options;
    options.passive = mPassive;
    options.blockConnectOnPassive = mBlockConnectOnPassive;
    options.bufferSize = inBufferSize;
    // A restart offset that is not plain decimal becomes 0, which means starting from the
    // beginning.
    options.restartOffset = OffsetOf(mRestartOffset);
    options.calculatePercent = mCalculatePercentDone;
    return options;
}

int FtpComponent::Upload()
{
    return Run([this] {
        RequireRemoteFile();
        mSession.Upload(mRemoteFile, mLocalFile, TransferOptions(BufferSize(mOutBufferSize)));
    });
}

int FtpComponent::Download()
{
    return Run([this] {
        RequireRemoteFile();
        mSession.Download(mRemoteFile, mLocalFile, mOverwrite, TransferOptions(BufferSize(mInBufferSize)));
    });
}

int FtpComponent::List(FtpListingKind inKind)
{
    // Cleared before the run, so a failed listing leaves no entries from the previous one.
    mListing.clear();
    mListingKind = inKind;
    // Indexed by the FtpListingKind value, so the order here must match that enum's order.
    static const char* const kVerbs[] = {"LIST", "MLSD", "NLST"};
    return Run([&] {
        FtpTransferOptions options = TransferOptions(BufferSize(mInBufferSize));
        // A listing always starts from the beginning, whatever restart offset is set.
        options.restartOffset = 0;
        mSession.List(kVerbs[static_cast<int>(inKind)], mRemoteFile, options);
    });
}

int FtpComponent::RemoteCommand(const std::string& inVerb, const std::string& inArgument)
{
    // The verb and argument are joined by one space. An empty argument leaves a trailing space.
    return Run([&] { mSession.Expect(inVerb + " " + inArgument); });
}

int FtpComponent::Rename(const std::string& inNewName)
{
    return Run([&] {
        RequireRemoteFile();
        // If the RNFR step throws, RNTO is never sent.
        mSession.Expect("RNFR " + mRemoteFile);
        mSession.Expect("RNTO " + inNewName);
    });
}

void FtpComponent::Raise(int inEvent, EventValues& ioValues)
{
    // A non-zero result from the event handler becomes an FtpFailure, which unwinds through the
    // session back to Run.
    if (RaiseEvent(inEvent, ioValues) != 0)
        throw FtpFailure(IPWORKS_ERROR_ABORTED_BY_EVENT,
                         Name() + ": the operation was aborted by an event handler");
}

void FtpComponent::OnConnectionStatus(const std::string& inEvent, int inCode,
                                      const std::string& inDescription)
{
    EventValues values;
    values.AddText(inEvent);
    values.AddInt(inCode);
    values.AddText(inDescription);
    Raise(Event::kConnectionStatus, values);
}

void FtpComponent::OnProtocolLine(Direction inDirection, const std::string& inLine)
{
    EventValues values;
    values.AddInt(inDirection);
    values.AddText(inLine);
    Raise(Event::kProtocolLine, values);
}

bool FtpComponent::OnServerCertificate(const FtpCertificate& inCertificate)
{
    EventValues values;
    values.AddBytes(inCertificate.der);
    values.AddText(inCertificate.subject);
    values.AddText(inCertificate.issuer);
    values.AddText(inCertificate.status);
    // The accept value starts at 1 only when the status is "OK". The handler may change it, and it
    // is read back through the index that AddInt returned.
    const int accept = values.AddInt(inCertificate.status == "OK" ? 1 : 0);
    Raise(Event::kServerCertificate, values);
    return values.IntAt(accept) != 0;
}

void FtpComponent::OnTlsStatus(const std::string& inDescription)
{
    EventValues values;
    values.AddText(inDescription);
    Raise(Event::kTLSStatus, values);
}

void FtpComponent::OnStartTransfer(Direction inDirection)
{
    EventValues values;
    values.AddInt(inDirection);
    Raise(Event::kStartTransfer, values);
}

void FtpComponent::OnTransfer(Direction inDirection, int64_t inBytes, int inPercent)
{
    EventValues values;
    values.AddInt(inDirection);
    values.AddInt64(inBytes);
    values.AddInt(inPercent);
    // The data field of this event is always empty here.
    values.AddBytes(std::string());
    Raise(Event::kTransfer, values);
}

void FtpComponent::OnEndTransfer(Direction inDirection)
{
    EventValues values;
    values.AddInt(inDirection);
    Raise(Event::kEndTransfer, values);
}

void FtpComponent::OnListingLine(const std::string& inLine)
{
    FtpListingEntry entry;
    // Lines that ParseFtpListingLine rejects are dropped. They neither enter mListing nor raise an
    // event.
    if (!ParseFtpListingLine(mListingKind, inLine, entry))
        return;
    mListing.push_back(entry.raw);
    EventValues values;
    values.AddText(entry.raw);
    values.AddText(entry.name);
    values.AddInt(entry.isFolder ? 1 : 0);
    values.AddInt64(entry.size);
    values.AddText(entry.time);
    Raise(Event::kListingEntry, values);
}

}  // namespace IPWorksKit
