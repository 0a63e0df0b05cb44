/*
 * Wraps the kit's FTP component with cached settings, command logging, item-kind probes, listings
 * and progress reporting. Settings pass through Configure and GetConfig as "name=value" text, with
 * UseMLSD cached in mUseMLSD so that probes can switch it off and restore it cheaply. The kit's
 * events arrive in the Fire handlers. A listing entry goes to mProbeNames while GetItemKind is
 * probing, otherwise to the active list helper. Protocol lines feed the logs and the FEAT scan,
 * and transfer progress raises the progressor above the base it had when SetProgressor was called.
 */
#include "crashreporter/ftp/GNIPWorksMyFTP.h"

#include "crashreporter/ftp/GNFtpConnectionLog.h"
#include "crashreporter/ftp/GNFtpRemotePath.h"
#include "crashreporter/ftp/GNIPWorksFTPSupport.h"
#include "crashreporter/ftp/GNIPWorksMyFTPListHelper.h"
#include "foundation/core/GProgressor.h"
#include "network/GNErrorIDs.h"
#include "network/GNException.h"
#include "network/GNKitText.h"

#include <cctype>
#include <limits>
#include <memory>

namespace {

using GNIPWorksFTPSupport::Decimal;
using GNIPWorksFTPSupport::kProtocolError;

namespace Property = IPWorks::FTPNumbers::Property;
namespace Method = IPWorks::FTPNumbers::Method;

// Setting name that SetConfig and GetConfig answer from the mUseMLSD cache rather than from the
// kit.
const GBuffer kUseMLSD("UseMLSD");
const GBuffer kTrue("True");

bool StartsWith(const GBuffer& inText, const char* inPrefix)
{
    const GBuffer prefix(inPrefix);
    // A text shorter than the prefix never matches, so the prefix-length copy never reads past the
    // text.
    return inText.GetLength() >= prefix.GetLength() && GBuffer(inText, 0, prefix.GetLength()) == prefix;
}

// Clears the FEAT marker however the command ends.
class FeatPending {
public:
    // Sets the flag to 1 only for FEAT, so FireProtocolLine scans for MLSD only in FEAT replies.
    // The destructor zeroes it even when the command throws.
    FeatPending(int32& ioFlag, bool inOn) : mFlag(ioFlag) { mFlag = inOn ? 1 : 0; }
    ~FeatPending() { mFlag = 0; }
    FeatPending(const FeatPending&) = delete;
    FeatPending& operator=(const FeatPending&) = delete;

private:
    int32& mFlag;
};

}  // namespace

GNIPWorksMyFTP::GNIPWorksMyFTP()
{
    // mUseMLSD becomes false only when the kit accepts the setting; otherwise it keeps its initial
    // value.
    if (Configure(GBuffer("UseMLSD=False")) == 0)
        mUseMLSD = false;
}

GNIPWorksMyFTP::~GNIPWorksMyFTP() = default;

int32 GNIPWorksMyFTP::Configure(const GBuffer& inSetting)
{
    KitConfig(inSetting);
    return KitGetLastErrorCode();
}

int32 GNIPWorksMyFTP::SetConfig(const GBuffer& inName, const GBuffer& inValue)
{
    // UseMLSD is routed through Configure so the cache changes only on success; every other name
    // is sent as "name=value".
    if (inName == kUseMLSD) {
        const bool on = inValue == kTrue;
        const int32 result = Configure(GBuffer(on ? "UseMLSD=True" : "UseMLSD=False"));
        if (result == 0)
            mUseMLSD = on;
        return result;
    }
    return Configure(inName + GBuffer("=") + inValue);
}

int32 GNIPWorksMyFTP::GetConfig(const GBuffer& inName, GBuffer& outValue)
{
    if (inName == kUseMLSD) {
        outValue = mUseMLSD ? "True" : "False";
        return 0;
    }
    GTable<GBuffer> values;
    values.Append(inName);
    values.Append(GBuffer());
    // The kit writes the value into the second slot of the table, so the empty second entry must
    // be there before the call.
    KitDo(kConfigMethod, values);
    outValue = values[1];
    return KitGetLastErrorCode();
}

GBuffer GNIPWorksMyFTP::ConfigText(const char* inSetting)
{
    GBuffer answer;
    GetConfig(GBuffer(inSetting), answer);
    return answer;
}

int32 GNIPWorksMyFTP::SetUseMLSD(bool inOn)
{
    // Skips the kit when the cached value already matches, so restoring an unchanged setting costs
    // nothing and cannot fail.
    return inOn == mUseMLSD ? 0 : ApplyUseMLSD(inOn);
}

int32 GNIPWorksMyFTP::ApplyUseMLSD(bool inOn)
{
    const int32 result = Configure(GBuffer(inOn ? "UseMLSD=True" : "UseMLSD=False"));
    if (result == 0)
        mUseMLSD = inOn;
    return result;
}

void GNIPWorksMyFTP::SetOption(int32 inKey, const GBuffer& inValue)
{
    // Only key 0 is read: mMLSDAllowed is true when the value parses to 0.
    if (inKey == 0)
        mMLSDAllowed = inValue.ToInt32() == 0;
}

bool GNIPWorksMyFTP::IsHiddenName(const GBuffer& inName) const
{
    // With hiding off (as Exists does), no name is hidden.
    return mHideDotEntries && (inName == GBuffer(".") || inName == GBuffer("..") || StartsWith(inName, "._"));
}

int32 GNIPWorksMyFTP::ExecuteCommand(const GBuffer& inCommand)
{
    int32 result = 0;
    {
        FeatPending pending(mFeatPending, inCommand == GBuffer("FEAT"));
        result = KitSetText(Property::kCommand, inCommand);
    }
    if (result != 0) {
        GBuffer line("The command \"");
        line += inCommand;
        line += "\" returned error code ";
        line += Decimal(result);
        line += ", Description: ";
        // The logged line carries the kit's own description of the last error beside the numeric
        // result.
        line += GNKitTextToBuffer(IPWorks::FTP::EntryPoints::GetLastError(GetKitHandle()));
        WriteLog(line);
    }
    return result;
}

int32 GNIPWorksMyFTP::ProbeFeatures()
{
    // Reset before FEAT so that only this reply's " MLSD"/" MLST" lines can set it again.
    mMLSDAdvertised = 0;
    return ExecuteCommand(GBuffer("FEAT"));
}

int32 GNIPWorksMyFTP::GetItemKind(const GBuffer& inPath, int32& outKind)
{
    outKind = kMissing;
    // NOOP also checks that the connection still answers. A protocol-error reply still shows the
    // server is there, so only other failures end the probe.
    int32 result = ExecuteCommand(GBuffer("NOOP"));
    if (result != 0 && result != kProtocolError)
        return result;
    const GBuffer current = KitGetText(Property::kRemoteFolder);
    const GBuffer full = IsAbsoluteRemotePath(inPath) ? inPath : ResolveRemotePath(inPath, current);
    // A hidden name reads as missing with success, which is why Exists turns hiding off first.
    if (IsHiddenName(RemoteFileName(full)))
        return 0;
    // A folder is what the server lets us enter.
    result = KitSetText(Property::kRemoteFolder, full);
    // The current folder is restored whatever the attempt gave, so a probe never moves the
    // caller's folder.
    KitSetText(Property::kRemoteFolder, current);
    if (result == 0) {
        outKind = kFolder;
        return 0;
    }
    const GBuffer savedFile = KitGetText(Property::kRemoteFile);
    result = KitSetText(Property::kRemoteFile, full);
    if (result != 0)
        return result;
    const bool savedUseMLSD = mUseMLSD;
    // MLSD is switched off for the probe so kListLong gives long-listing lines whose entries land
    // in mProbeNames.
    if (mUseMLSD) {
        result = Configure(GBuffer("UseMLSD=False"));
        if (result != 0)
            return result;
        mUseMLSD = false;
    }
    // A file is what a long listing of its path names: by its own name or by the path asked for,
    // byte for byte (a listing that merely mentions the name somewhere is not enough).
    bool found = false;
    GTable<GBuffer> names;
    mProbeNames = &names;
    const int32 listed = KitDo(Method::kListLong);
    mProbeNames = nullptr;
    if (listed == 0) {
        // For "/in/a.txt" the last slash is at index 3, so base is "a.txt". A path without a slash
        // is its own base.
        const int32 slash = full.FindLastChar('/', full.GetLength() - 1);
        const GBuffer base = slash < 0 ? full : GBuffer(full, slash + 1, -1);
        for (const GBuffer& name : names)
            found = found || (!name.IsEmpty() && (name == base || name == full));
    }
    result = KitSetText(Property::kRemoteFile, savedFile);
    // When the saved remote file cannot be restored, MLSD is still put back, but the remote-file
    // failure is what gets returned.
    if (result != 0) {
        SetUseMLSD(savedUseMLSD);
        return result;
    }
    result = SetUseMLSD(savedUseMLSD);
    if (result != 0)
        return result;
    outKind = found ? kFile : kMissing;
    return 0;
}

int32 GNIPWorksMyFTP::List(const GBuffer& inFolder, GNFtpItemCallback* inCallback)
{
    const std::unique_ptr<GNIPWorksMyFTPListHelper> helper(GNIPWorksMyFTPListHelper::Create(*this));
    GNIPWorksMyFTPListHelper* const previous = mListHelper;
    // The previous helper is put back on both exits, so a listing nested inside another sends
    // entries to the inner one while it runs and to the outer one afterwards.
    mListHelper = helper.get();
    int32 result = 0;
    try {
        result = helper->Run(inFolder, inCallback);
    } catch (...) {
        mListHelper = previous;
        throw;
    }
    mListHelper = previous;
    return result;
}

void GNIPWorksMyFTP::SetProgressor(GProgressor* inProgressor)
{
    mProgressor = inProgressor;
    if (inProgressor == nullptr)
        return;
    // A negative current value counts as 0. With a value of 500, a transfer reporting 200 bytes
    // raises the progressor to 700.
    mProgressBase = inProgressor->GetValue() < 0 ? 0 : inProgressor->GetValue();
    // A maximum of -1 is replaced by the largest int64, so progress raised from the base always
    // stays under the maximum.
    if (inProgressor->GetMaximum() == -1)
        inProgressor->SetMaximum(std::numeric_limits<int64>::max());
}

void GNIPWorksMyFTP::AddTransferred(int64 inCount)
{
    if (mProgressor != nullptr)
        mProgressor->RaiseValue(mProgressBase + inCount);
}

void GNIPWorksMyFTP::FinishProgress()
{
    if (mProgressor != nullptr)
        mProgressor->RaiseValue(mProgressor->GetMaximum());
    // The progressor is forgotten after finishing, so later transfer events no longer move it.
    mProgressor = nullptr;
}

void GNIPWorksMyFTP::AddConnectionLog(GNFtpConnectionLog* inLog)
{
    mLogs.Append(inLog);
}

void GNIPWorksMyFTP::RemoveConnectionLog(GNFtpConnectionLog* inLog)
{
    mLogs.Remove(inLog);
}

void GNIPWorksMyFTP::WriteLog(const GBuffer& inLine)
{
    for (GNFtpConnectionLog* log : mLogs)
        log->OnLine(inLine.GetCString());
}

int32 GNIPWorksMyFTP::ClearTextProperty(int32 inProperty)
{
    return EntryPoints::Set(GetKitHandle(), inProperty, 0, nullptr, 0);
}

int32 GNIPWorksMyFTP::GetTimeoutFromAnyThread()
{
    // The kit returns the integer property packed in the pointer result, so it is unpacked through
    // intptr_t. SetTimeoutFromAnyThread packs it the same way.
    return static_cast<int32>(reinterpret_cast<intptr_t>(
        EntryPoints::Get(GetKitHandle(), Property::kTimeout, 0, nullptr, nullptr)));
}

void GNIPWorksMyFTP::SetTimeoutFromAnyThread(int32 inSeconds)
{
    EntryPoints::Set(GetKitHandle(), Property::kTimeout, 0,
                     reinterpret_cast<void*>(static_cast<intptr_t>(inSeconds)), 0);
}

void GNIPWorksMyFTP::InterruptFromAnyThread()
{
    EntryPoints::Do(GetKitHandle(), Method::kInterrupt, 0, nullptr, nullptr, nullptr);
}

int GNIPWorksMyFTP::FireConnectionStatus(IPWorks::EventRecord&)
{
    return 0;
}

int GNIPWorksMyFTP::FireListingEntry(IPWorks::EventRecord& ioEvent)
{
    // While a kind probe runs, entries with a name field go to the probe names and not to the list
    // helper.
    if (mProbeNames != nullptr && ioEvent.Count() > 1)
        mProbeNames->Append(GBuffer(ioEvent.Text(1)));
    else if (mListHelper != nullptr)
        mListHelper->OnListingEntry(ioEvent);
    return 0;
}

int GNIPWorksMyFTP::FireTransferEnd(IPWorks::EventRecord&)
{
    return 0;
}

int GNIPWorksMyFTP::FireError(IPWorks::EventRecord& ioEvent)
{
    if (ioEvent.Count() < 2)
        return 0;
    GBuffer line("FireError. Code = ");
    line += Decimal(ioEvent.Int(0));
    line += ", Description: ";
    line += ioEvent.Text(1);
    WriteLog(line);
    return 0;
}

int GNIPWorksMyFTP::FireProtocolLine(IPWorks::EventRecord& ioEvent)
{
    if (ioEvent.Count() < 2)
        return 0;
    const GBuffer line(ioEvent.Text(1));
    if (mFeatPending == 1 && line.GetLength() >= 5) {
        char head[6] = {};
        for (int i = 0; i < 5; ++i)
            head[i] = static_cast<char>(std::toupper(line.GetData()[i]));
        // The FEAT reply lists each feature on a line with a leading space. The first five
        // characters are upper-cased so "mlsd" matches too.
        if (GBuffer(head) == GBuffer(" MLSD") || GBuffer(head) == GBuffer(" MLST"))
            mMLSDAdvertised = 1;
    }
    if (mLogs.IsEmpty() || line.IsEmpty())
        return 0;
    // The password command is logged as PASS ******** so the password never reaches a log.
    WriteLog(StartsWith(line, "PASS") ? GBuffer("PASS ********") : line);
    return 0;
}

int GNIPWorksMyFTP::FireTransferStart(IPWorks::EventRecord&)
{
    return 0;
}

int GNIPWorksMyFTP::FireTransferProgress(IPWorks::EventRecord& ioEvent)
{
    // The count stays in mTransferred after the event, so RunDownload can tell whether any byte
    // arrived before a failure.
    mTransferred = ioEvent.Int64(1);
    if (mProgressor != nullptr)
        mProgressor->RaiseValue(mProgressBase + mTransferred);
    return 0;
}

int GNIPWorksMyFTP::FireServerCertificate(IPWorks::EventRecord& ioEvent)
{
    const GBuffer status(ioEvent.Text(3));
    // Unless any certificate is accepted, a status other than "OK" ends the handshake by throwing
    // with the kit's status text as the reason. Every certificate let through gets 1 in the
    // event's fourth slot.
    if (!mAcceptAnyCertificate && status != GBuffer("OK"))
        throw GNException(GNErrorID::kCertificateVerificationFailedWithReason,
                          GNKitTextToString(ioEvent.Text(3)), GString());
    ioEvent.SetInt(4, 1);
    return 0;
}
