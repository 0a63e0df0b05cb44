/*
 * Drives one kit FTP component as a connection: settings and calls go through its KitSet, KitGet
 * and KitDo wrappers, and each nonzero result code is turned into an exception by CheckResult
 * through the shared error mapping. Connect sets the port, timeout, host, credentials and TLS
 * mode, logs on, switches to binary, probes features and records the server type from the
 * greeting. Upload and the folder calls resolve paths against mCurrentFolder, which is only kept
 * here and not sent to the server. mInterrupted is set by Interrupt from any thread and cleared at
 * the start of Connect, SetFirewall, Upload and SetCurrentFolder, so an interruption aborts the
 * operation running at that time.
 */
#include "crashreporter/ftp/GNIPWorksFTPConnectionImp.h"

#include "crashreporter/ftp/GNFtpErrorMapping.h"
#include "crashreporter/ftp/GNFtpRemotePath.h"
#include "crashreporter/ftp/GNIPWorksFTPSupport.h"
#include "crashreporter/ftp/ServerIDTracker.h"
#include "foundation/core/GUTF8Encoding.h"
#include "network/GNErrorIDs.h"
#include "network/GNException.h"
#include "network/GNKitText.h"

namespace {

using GNIPWorksFTPSupport::Decimal;
using GNIPWorksFTPSupport::kBinary;
using GNIPWorksFTPSupport::SystemPathBytes;

namespace Property = IPWorks::FTPNumbers::Property;
namespace Method = IPWorks::FTPNumbers::Method;

constexpr int32 kImplicitTlsPort = 990;
// Passed as text to both InBufferSize and OutBufferSize in Connect; 1048576 bytes is 1 MiB.
const char* const kBufferSize = "1048576";

}  // namespace

// For FTPS the platform certificate check is turned off and Secure is set once here, before any
// Connect.
GNIPWorksFTPConnectionImp::GNIPWorksFTPConnectionImp(bool inFtps) : mFtps(inFtps)
{
    mComponent.SetConfig(GBuffer("InterruptImmediately"), GBuffer("False"));
    mComponent.SetConfig(GBuffer("CalculatePercentDone"), GBuffer("False"));
    mComponent.SetConfig(GBuffer("UseWindowsMessages"), GBuffer("False"));
    if (inFtps) {
        mComponent.SetConfig(GBuffer("UsePlatformCertVerification"), GBuffer("False"));
        mComponent.KitSetInt(Property::kSecure, 1);
    }
}

GNIPWorksFTPConnectionImp::~GNIPWorksFTPConnectionImp()
{
    // LogOff catches GException from the kit calls, so those do not escape the destructor.
    LogOff();
}

int32 GNIPWorksFTPConnectionImp::MapError(int32 inCode, int32 inOperation)
{
    // Hands the mapping the result code, the operation, the interrupted flag and a callback that
    // yields the kit's last-error text as a buffer.
    return GNFtpMapResult(inCode, inOperation, mInterrupted.load(), [this] {
        return GNKitTextToBuffer(IPWorks::FTP::EntryPoints::GetLastError(mComponent.GetKitHandle()));
    });
}

void GNIPWorksFTPConnectionImp::CheckResult(int32 inCode, int32 inOperation)
{
    // A successful call still throws kOperationAborted once Interrupt has run, so a sequence of
    // steps stops at the next one after an interruption.
    if (inCode == 0) {
        ThrowIfInterrupted();
        return;
    }
    const int32 id = MapError(inCode, inOperation);
    // Internal errors carry the raw code as decimal text, aborts carry nothing, and every other id
    // becomes a GNFtpFailure with the mapped id, the raw code and the kit's error text.
    if (id == GNErrorID::kInternal)
        throw GNException(GNErrorID::kInternal, GString(Decimal(inCode).GetCString()), GString());
    if (id == GNErrorID::kOperationAborted)
        throw GNException(id);
    throw GNFtpFailure(id, inCode,
                       GNKitTextToBuffer(IPWorks::FTP::EntryPoints::GetLastError(mComponent.GetKitHandle())));
}

bool GNIPWorksFTPConnectionImp::IsRetriable(int32 inCode)
{
    return GNFtpIsRetriable(inCode, mInterrupted.load());
}

void GNIPWorksFTPConnectionImp::ThrowIfInterrupted()
{
    if (mInterrupted.load())
        throw GNException(GNErrorID::kOperationAborted);
}

GBuffer GNIPWorksFTPConnectionImp::Resolve(const GBuffer& inPath)
{
    return ResolveRemotePath(inPath, GetCurrentFolder());
}

void GNIPWorksFTPConnectionImp::SetOption(int32 inOption, const GBuffer& inValue)
{
    mComponent.SetOption(inOption, inValue);
}

void GNIPWorksFTPConnectionImp::Connect(const GBuffer& inHost, const GBuffer& inUser,
                                        const GBuffer& inPassword, int32 inTimeoutSeconds, int32 inPort)
{
    mInterrupted = false;
    // Lives only while this call runs: it sees the greeting.
    ServerIDTracker tracker;
    AddLog(&tracker);
    // The tracker must be removed on both the normal and the throwing path before it is destroyed;
    // errors from the removal are swallowed so they never replace the exception being rethrown.
    auto forgetTracker = [this, &tracker] {
        try {
            RemoveLog(&tracker);
        } catch (...) {  // the tracker goes either way
        }
    };
    try {
        // The port passes through uint16, so a value above 65535 wraps: 65537 becomes 1.
        CheckResult(mComponent.KitSetInt(Property::kRemotePort, static_cast<uint16>(inPort)),
                    kFtpNoOperation);
        CheckResult(mComponent.KitSetInt(Property::kTimeout, inTimeoutSeconds), kFtpNoOperation);
        // Only a failure to set the host is mapped as a connect failure; the other settings map as
        // no operation.
        CheckResult(mComponent.KitSetText(Property::kRemoteHost, inHost), kFtpConnect);
        CheckResult(mComponent.KitSetText(Property::kUser, inUser), kFtpNoOperation);
        CheckResult(mComponent.KitSetText(Property::kPassword, inPassword), kFtpNoOperation);
        // Cleared before logging on; after the log on the kit's remote folder is read back into
        // mCurrentFolder as the base for resolving paths.
        CheckResult(mComponent.KitSetText(Property::kRemoteFolder, GBuffer()), kFtpNoOperation);
        mComponent.SetConfig(GBuffer("UseInternalSecurityAPI"),
                             GBuffer(mUseInternalSecurityAPI ? "true" : "false"));
        mComponent.SetConfig(GBuffer("InBufferSize"), GBuffer(kBufferSize));
        mComponent.SetConfig(GBuffer("OutBufferSize"), GBuffer(kBufferSize));
        // Start mode 1 is used only on port 990; every other port gets start mode 2.
        if (mFtps)
            CheckResult(mComponent.KitSetInt(Property::kSSLStartMode, inPort == kImplicitTlsPort ? 1 : 2),
                        kFtpNoOperation);
        CheckResult(mComponent.KitDo(Method::kLogOn), kFtpLogOn);
        CheckResult(mComponent.KitSetInt(Property::kTransferMode, kBinary), kFtpBinaryMode);
        mComponent.ProbeFeatures();
        mCurrentFolder = mComponent.KitGetText(Property::kRemoteFolder);
        mConnected = true;
        // kNoGreeting is stored as -1, the same value LogOff sets, so both mean no known server
        // type.
        mComponent.SetServerType(tracker.GetID() == ServerIDTracker::kNoGreeting ? -1 : tracker.GetID());
        mComponent.ExecuteCommand(GBuffer("OPTS UTF8 ON"));
    } catch (...) {
        forgetTracker();
        throw;
    }
    forgetTracker();
}

void GNIPWorksFTPConnectionImp::ConnectWithKey(const GBuffer&, const GBuffer&, int32, const GBuffer&,
                                               const GBuffer&, int32, int32)
{}

void GNIPWorksFTPConnectionImp::LogOff()
{
    try {
        // The timeout is dropped to 1 for the log off so an unresponsive server cannot hold it for
        // the full timeout, Connected is forced to 0, and the old timeout is put back afterwards.
        const int32 timeout = mComponent.KitGetInt(Property::kTimeout);
        mComponent.KitSetInt(Property::kTimeout, 1);
        mComponent.KitDo(Method::kLogOff);
        mComponent.KitSetInt(Property::kConnected, 0);
        mComponent.KitSetInt(Property::kTimeout, timeout);
    } catch (const GException&) {  // logging off never fails
    }
    // The connection is marked closed and the server type reset even when the kit calls above
    // threw.
    mConnected = false;
    mComponent.SetServerType(-1);
}

int32 GNIPWorksFTPConnectionImp::SetPassive(bool inPassive)
{
    return mComponent.KitSetInt(Property::kPassive, inPassive ? 1 : 0);
}

void GNIPWorksFTPConnectionImp::Interrupt()
{
    // Shortens the timeout to 1 while interrupting from another thread so the blocked call gives
    // up quickly, then restores it; the flag is set before the interrupt so the interrupted call's
    // result maps to an abort.
    const int32 timeout = mComponent.GetTimeoutFromAnyThread();
    mComponent.SetTimeoutFromAnyThread(1);
    mInterrupted = true;
    mComponent.InterruptFromAnyThread();
    mComponent.SetTimeoutFromAnyThread(timeout);
}

void GNIPWorksFTPConnectionImp::SetFirewall(uint8 inKind, const GBuffer& inHost, const GBuffer& inUser,
                                            const GBuffer& inPassword, uint16 inPort)
{
    mInterrupted = false;
    // Kind 0 clears host, user, password and port, whatever was passed in.
    if (inKind != 0) {
        CheckResult(mComponent.KitSetText(Property::kFirewallHost, inHost), kFtpNoOperation);
        CheckResult(mComponent.KitSetInt(Property::kFirewallType, inKind), kFtpNoOperation);
        CheckResult(mComponent.KitSetText(Property::kFirewallUser, inUser), kFtpNoOperation);
        CheckResult(mComponent.KitSetText(Property::kFirewallPassword, inPassword), kFtpNoOperation);
    } else {
        CheckResult(mComponent.KitSetText(Property::kFirewallHost, GBuffer()), kFtpNoOperation);
        CheckResult(mComponent.KitSetInt(Property::kFirewallType, 0), kFtpNoOperation);
        CheckResult(mComponent.KitSetText(Property::kFirewallUser, GBuffer()), kFtpNoOperation);
        CheckResult(mComponent.KitSetText(Property::kFirewallPassword, GBuffer()), kFtpNoOperation);
        inPort = 0;
    }
    CheckResult(mComponent.KitSetInt(Property::kFirewallPort, inPort), kFtpNoOperation);
}

void GNIPWorksFTPConnectionImp::Upload(const GBuffer& inPath, const GPathName& inLocalFile, int32 inOffset)
{
    const GBuffer full = Resolve(inPath);
    mInterrupted = false;
    const GBuffer local = SystemPathBytes(inLocalFile);
    // The restart offset is for this transfer only.
    struct RestartOffset {
        GNIPWorksMyFTP* component = nullptr;
        ~RestartOffset()
        {
            if (component == nullptr)
                return;
            try {
                component->ClearTextProperty(Property::kRestartOffset);
            } catch (...) {  // the transfer's own outcome counts
            }
        }
    } restart;
    // Only a positive offset is sent and arms the guard; the guard's destructor then clears the
    // offset on every way out of Upload, including a throw from CheckResult.
    if (inOffset > 0) {
        CheckResult(mComponent.KitSetText(Property::kRestartOffset, Decimal(inOffset)), kFtpNoOperation);
        restart.component = &mComponent;
    }
    // Binary mode is set again before each upload, not relied on from Connect.
    CheckResult(mComponent.KitSetInt(Property::kTransferMode, kBinary), kFtpNoOperation);
    CheckResult(mComponent.KitSetText(Property::kRemoteFile, full), kFtpNoOperation);
    CheckResult(mComponent.KitSetText(Property::kLocalFile, local), kFtpNoOperation);
    CheckResult(mComponent.KitDo(Method::kUpload), kFtpWriteFile);
}

void GNIPWorksFTPConnectionImp::SetCurrentFolder(const GBuffer& inPath)
{
    mInterrupted = false;
    // Resolved against the previous current folder: with "/a" current, "../b" gives "/b" and "c"
    // gives "/a/c".
    mCurrentFolder = Resolve(inPath);
}

GBuffer GNIPWorksFTPConnectionImp::GetCurrentFolder()
{
    return mCurrentFolder;
}

void GNIPWorksFTPConnectionImp::SetProgressor(GProgressor* inProgressor)
{
    mComponent.SetProgressor(inProgressor);
}

void GNIPWorksFTPConnectionImp::FinishProgress()
{
    mComponent.FinishProgress();
}

void GNIPWorksFTPConnectionImp::AddLog(GNFtpConnectionLog* inLog)
{
    mComponent.AddConnectionLog(inLog);
}

void GNIPWorksFTPConnectionImp::RemoveLog(GNFtpConnectionLog* inLog)
{
    mComponent.RemoveConnectionLog(inLog);
}

int32 GNIPWorksFTPConnectionImp::GetServerType()
{
    return mComponent.GetServerType();
}

void GNIPWorksFTPConnectionImp::SetUseWindowsMessages(bool inOn)
{
    mComponent.SetConfig(GBuffer("UseWindowsMessages"), GBuffer(inOn ? "True" : "False"));
}

void GNIPWorksFTPConnectionImp::SetUseInternalSecurityAPI(bool inOn)
{
    // Stored for FTPS only and applied as UseInternalSecurityAPI at the next Connect; plain FTP
    // ignores it.
    if (mFtps)
        mUseInternalSecurityAPI = inOn;
}

void GNIPWorksFTPConnectionImp::SetTextOption1(const GBuffer&) {}
void GNIPWorksFTPConnectionImp::SetTextOption2(const GBuffer&) {}
void GNIPWorksFTPConnectionImp::SetTextOption3(const GBuffer&) {}
void GNIPWorksFTPConnectionImp::SetTextOption4(const GBuffer&) {}
void GNIPWorksFTPConnectionImp::SetTextOption5(const GBuffer&) {}

void GNIPWorksFTPConnectionImp::SetSSLEnabledProtocols(int32 inProtocols)
{
    // A zero protocol mask leaves the setting untouched, as does plain FTP.
    if (mFtps && inProtocols != 0)
        mComponent.SetConfig(GBuffer("SSLEnabledProtocols"), Decimal(inProtocols));
}

void GNIPWorksFTPConnectionImp::SetSSLEnabledCipherSuites(const GBuffer& inSuites)
{
    // An empty suite list leaves the setting untouched, as does plain FTP.
    if (mFtps && !inSuites.IsEmpty())
        mComponent.SetConfig(GBuffer("SSLEnabledCipherSuites"), inSuites);
}

void GNIPWorksFTPConnectionImp::SetAcceptAnyCertificate(bool inAccept)
{
    // Only an FTPS connection passes the choice on to the component.
    if (mFtps)
        mComponent.SetAcceptAnyCertificate(inAccept);
}
