// The kit-backed connection's work on the server's files and folders: listings, sizes, kind tests,
// deleting files and folder trees with their "._" companions, making folders, renaming, and the
// downloads with their one retry.
#include "crashreporter/ftp/GNIPWorksFTPConnectionImp.h"

#include "crashreporter/ftp/GNFtpErrorMapping.h"
#include "crashreporter/ftp/GNFtpItem.h"
#include "crashreporter/ftp/GNFtpRemotePath.h"
#include "crashreporter/ftp/GNIPWorksFTPSupport.h"
#include "foundation/core/GBufferUtilities.h"
#include "foundation/core/GUTF8Encoding.h"
#include "foundation/services/GFileSystem.h"
#include "network/GNErrorIDs.h"
#include "network/GNException.h"

#include <algorithm>

namespace {

using GNIPWorksFTPSupport::kBinary;
using GNIPWorksFTPSupport::kProtocolError;
using GNIPWorksFTPSupport::SystemPathBytes;

namespace Property = IPWorks::FTPNumbers::Property;
namespace Method = IPWorks::FTPNumbers::Method;

constexpr int32 kDataInterfaceError = 147;

// A name from the server that names one item inside its folder: not empty, ".", ".." and without
// "/" or NUL. Other names could lead a path outside the folder they were listed in.
bool StaysInsideFolder(const GBuffer& inName)
{
    return !inName.IsEmpty() && inName != GBuffer(".") && inName != GBuffer("..") && inName.FindChar('/') < 0
           && inName.FindChar('\0') < 0;
}

// The remote text without a scheme and host: "ftp://host/in/a.txt" gives "in/a.txt".
GBuffer StripSchemeAndHost(GBuffer inRemote)
{
    const int32 colon = inRemote.FindChar(':');
    if (colon > 0)
        inRemote.Remove(0, std::min(colon + 3, inRemote.GetLength()));
    const int32 slash = inRemote.FindChar('/');
    if (slash > 0) {
        inRemote.Remove(0, slash);
        if (IsAbsoluteRemotePath(inRemote))
            inRemote.Remove(0, 1);
    }
    return inRemote;
}

}  // namespace

bool GNIPWorksFTPConnectionImp::FolderWalk::Enter(const GBuffer& inFolder, int32 inDepth)
{
    if (inDepth > kMaxDepth)
        throw GNException(GNErrorID::kCannotParseFileList);
    for (const GBuffer& seen : mSeen) {
        if (seen == inFolder)
            return false;
    }
    mSeen.Append(inFolder);
    return true;
}

template <class First, class Second>
void GNIPWorksFTPConnectionImp::WithRetry(First&& inFirst, Second&& inSecond)
{
    const int32 first = inFirst();
    if (IsRetriable(first) && inSecond() == 0)
        return;
    CheckResult(first, kFtpNoOperation);
}

template <class Call>
void GNIPWorksFTPConnectionImp::WithRetry(Call&& inCall)
{
    WithRetry(inCall, inCall);
}

int32 GNIPWorksFTPConnectionImp::ItemKind(const GBuffer& inPath)
{
    int32 kind = GNIPWorksMyFTP::kMissing;
    WithRetry([&] { return mComponent.GetItemKind(inPath, kind); });
    return kind;
}

int32 GNIPWorksFTPConnectionImp::GetItemKindWithRetry(const GBuffer& inPath)
{
    return ItemKind(inPath);
}

void GNIPWorksFTPConnectionImp::ListFolder(const GBuffer& inPath, GNFtpItemCallback* inReceiver)
{
    const GBuffer full = Resolve(inPath);
    mInterrupted = false;
    WithRetry([&] { return mComponent.List(full, inReceiver); });
}

int64 GNIPWorksFTPConnectionImp::GetFolderSize(const GBuffer& inPath)
{
    mInterrupted = false;
    FolderWalk walk;
    walk.Enter(Resolve(inPath), 0);
    return FolderSize(inPath, walk, 0);
}

int64 GNIPWorksFTPConnectionImp::FolderSize(const GBuffer& inPath, FolderWalk& ioWalk, int32 inDepth)
{
    GNFtpItemTable entries;
    ListFolder(inPath, &entries);
    int64 size = 0;
    for (const GNFtpItem& entry : entries) {
        // A name that would lead outside the folder names nothing in it.
        if (!StaysInsideFolder(entry.mName))
            continue;
        if (!entry.mIsFolder)
            size += entry.mSize;
        else if (ioWalk.Enter(Resolve(RemoteItemPath(entry)), inDepth + 1))
            size += FolderSize(RemoteItemPath(entry), ioWalk, inDepth + 1);
    }
    return size;
}

bool GNIPWorksFTPConnectionImp::IsFile(const GBuffer& inPath)
{
    mInterrupted = false;
    return ItemKind(Resolve(inPath)) == GNIPWorksMyFTP::kFile;
}

bool GNIPWorksFTPConnectionImp::IsFolder(const GBuffer& inPath)
{
    mInterrupted = false;
    return ItemKind(Resolve(inPath)) == GNIPWorksMyFTP::kFolder;
}

bool GNIPWorksFTPConnectionImp::IsEmptyFolder(const GBuffer& inPath)
{
    if (!IsFolder(inPath))
        return false;
    GNFtpItemTable entries;
    ListFolder(inPath, &entries);
    return entries.IsEmpty();
}

bool GNIPWorksFTPConnectionImp::Exists(const GBuffer& inPath)
{
    // Hidden names ("._" companions among them) count here; hiding is on again afterwards, however
    // the probe ends.
    struct HidingOff {
        GNIPWorksMyFTP& component;
        explicit HidingOff(GNIPWorksMyFTP& ioComponent) : component(ioComponent)
        {
            component.SetHideDotEntries(false);
        }
        ~HidingOff() { component.SetHideDotEntries(true); }
    } hidingOff(mComponent);
    return ItemKind(Resolve(inPath)) != GNIPWorksMyFTP::kMissing;
}

int64 GNIPWorksFTPConnectionImp::GetFileSize(const GBuffer& inPath)
{
    const GBuffer full = Resolve(inPath);
    if (!Exists(full))
        return -1;
    mInterrupted = false;
    CheckResult(mComponent.KitSetInt(Property::kTransferMode, kBinary), kFtpNoOperation);
    CheckResult(mComponent.KitSetText(Property::kRemoteFile, full), kFtpNoOperation);
    return mComponent.KitGetInt64(Property::kFileSize);
}

void GNIPWorksFTPConnectionImp::DeleteItem(const GBuffer& inPath, bool inWithAppleDouble)
{
    if (inPath.IsEmpty())
        return;
    // Resolved like every other path: the server's folder is wherever the last operation left it.
    const int32 kind = ItemKind(Resolve(inPath));
    if (kind == GNIPWorksMyFTP::kFile)
        DeleteFile(inPath, inWithAppleDouble);
    else if (kind == GNIPWorksMyFTP::kFolder)
        DeleteFolder(inPath, inWithAppleDouble);
}

int32 GNIPWorksFTPConnectionImp::TryRemove(const GBuffer& inPath, int32 inMethod)
{
    const GBuffer full = Resolve(inPath);
    // Inside its folder by name; where the folder cannot be entered, by the whole path.
    if (mComponent.KitSetText(Property::kRemoteFolder, RemoteParentFolder(full, true)) != 0)
        return mComponent.KitDo(inMethod, {full});
    const int32 first = mComponent.KitDo(inMethod, {RemoteFileName(full)});
    if (IsRetriable(first) && mComponent.KitDo(inMethod, {full}) == 0)
        return 0;
    return first;
}

void GNIPWorksFTPConnectionImp::RemoveWithMethod(const GBuffer& inPath, int32 inMethod)
{
    CheckResult(TryRemove(inPath, inMethod), kFtpNoOperation);
}

void GNIPWorksFTPConnectionImp::DeleteFile(const GBuffer& inPath, bool inWithAppleDouble)
{
    mInterrupted = false;
    if (inPath.IsEmpty())
        return;
    RemoveWithMethod(inPath, Method::kDeleteFile);
    DeleteCompanion(inPath, inWithAppleDouble);
}

void GNIPWorksFTPConnectionImp::DeleteCompanion(const GBuffer& inPath, bool inWithAppleDouble)
{
    if (!inWithAppleDouble)
        return;
    const GBuffer companion =
        JoinRemotePath(RemoteParentFolder(inPath, true), GBuffer("._") + RemoteFileName(inPath));
    if (Exists(companion))
        DeleteFile(companion, false);
}

void GNIPWorksFTPConnectionImp::RemoveFolder(const GBuffer& inPath)
{
    mInterrupted = false;
    if (inPath.IsEmpty())
        return;
    RemoveWithMethod(inPath, Method::kRemoveFolder);
}

void GNIPWorksFTPConnectionImp::DeleteFolder(const GBuffer& inPath, bool inWithAppleDouble)
{
    mInterrupted = false;
    if (inPath.IsEmpty())
        return;
    FolderWalk walk;
    DeleteTree(inPath, inWithAppleDouble, walk, 0);
}

bool GNIPWorksFTPConnectionImp::DeletedAsFile(const GBuffer& inPath, bool inWithAppleDouble)
{
    const int32 result = TryRemove(inPath, Method::kDeleteFile);
    // Only the server's refusal says that it may be a folder; anything else ends the deletion.
    if (result == kProtocolError && !mInterrupted)
        return false;
    CheckResult(result, kFtpNoOperation);
    DeleteCompanion(inPath, inWithAppleDouble);
    return true;
}

void GNIPWorksFTPConnectionImp::DeleteTree(const GBuffer& inPath, bool inWithAppleDouble, FolderWalk& ioWalk,
                                           int32 inDepth)
{
    // A link on the server looks like a folder in listings and can be entered, but what it leads
    // to lies outside the tree: DELE takes the link itself, and a real folder refuses it.
    if (DeletedAsFile(inPath, inWithAppleDouble))
        return;
    // A folder already seen (a listing that loops) is left alone.
    if (!ioWalk.Enter(Resolve(inPath), inDepth))
        return;
    GNFtpItemTable entries;
    ListFolder(inPath, &entries);
    for (const GNFtpItem& entry : entries) {
        // A name that would lead outside the folder is left alone.
        if (!StaysInsideFolder(entry.mName))
            continue;
        const GBuffer child = inPath + GBuffer("/") + entry.mName;
        if (entry.mIsFolder)
            DeleteTree(child, inWithAppleDouble, ioWalk, inDepth + 1);
        else
            DeleteFile(child, inWithAppleDouble);
    }
    RemoveFolder(inPath);
}

void GNIPWorksFTPConnectionImp::Rename(const GBuffer& inPath, const GBuffer& inNewName)
{
    mInterrupted = false;
    if (inPath.IsEmpty() || inNewName.IsEmpty())
        return;
    const GBuffer full = Resolve(inPath);
    CheckResult(mComponent.KitSetText(Property::kRemoteFolder, RemoteParentFolder(full, true)),
                kFtpNoOperation);
    CheckResult(mComponent.KitSetText(Property::kRemoteFile, full), kFtpNoOperation);
    CheckResult(mComponent.KitDo(Method::kRename, {inNewName}), kFtpNoOperation);
}

void GNIPWorksFTPConnectionImp::MakeFolder(const GBuffer& inPath)
{
    mInterrupted = false;
    if (inPath.IsEmpty())
        return;
    const GBuffer full = Resolve(inPath);
    if (ItemKind(full) == GNIPWorksMyFTP::kFolder)
        return;
    const GBuffer name = RemoteFileName(full);
    if (mComponent.KitSetText(Property::kRemoteFolder, RemoteParentFolder(full, true)) == 0) {
        WithRetry([&] { return mComponent.KitDo(Method::kMakeFolder, {name}); },
                  [&] { return mComponent.KitDo(Method::kMakeFolder, {full}); });
        return;
    }
    // A parent is missing: make every level that cannot be entered, from the top down. An absolute
    // path is walked from the root, a relative one from the current folder.
    GTable<GBuffer> pieces;
    GTable<char> separator;
    separator.Append('/');
    GSplitBuffer(inPath, separator, pieces, false);
    GBuffer level = IsAbsoluteRemotePath(inPath) ? GBuffer("/") : GetCurrentFolder();
    for (const GBuffer& piece : pieces) {
        level = ResolveRemotePath(piece, level);
        if (mComponent.KitSetText(Property::kRemoteFolder, level) != 0)
            CheckResult(mComponent.KitDo(Method::kMakeFolder, {level}), kFtpNoOperation);
    }
}

void GNIPWorksFTPConnectionImp::UploadWithProgress(const GBuffer& inRemote, const GPathName& inLocalFile,
                                                   GProgressor* inProgressor)
{
    mComponent.SetProgressor(inProgressor);
    try {
        const GBuffer remote = StripSchemeAndHost(inRemote);
        MakeFolder(RemoteParentFolder(remote, false));
        Upload(remote, inLocalFile, 0);
        FinishProgress();
    } catch (const GNException&) {
        mComponent.SetProgressor(nullptr);
        throw;
    }
}

void GNIPWorksFTPConnectionImp::Download(const GBuffer& inPath, const GPathName& inLocalFile,
                                         bool inOverwrite)
{
    // An earlier local file stays until the new one is whole: the kit writes beside it and
    // replaces it only then.
    mInterrupted = false;
    const GBuffer full = Resolve(inPath);
    CheckResult(mComponent.KitSetInt(Property::kTransferMode, kBinary), kFtpNoOperation);
    CheckResult(mComponent.KitSetText(Property::kRemoteFile, full), kFtpNoOperation);
    CheckResult(mComponent.KitSetText(Property::kLocalFile, SystemPathBytes(inLocalFile)), kFtpNoOperation);
    CheckResult(mComponent.KitSetInt(Property::kOverwrite, inOverwrite ? 1 : 0), kFtpNoOperation);
    RunDownload();
}

void GNIPWorksFTPConnectionImp::DownloadToUniqueFile(const GBuffer& inPath, const GPathName& inLocalFolder,
                                                     GPathName& outCreatedFile)
{
    const GBuffer name = RemoteFileName(inPath);
    if (!StaysInsideFolder(name))
        throw GNException(GNErrorID::kInvalidFileName);
    GFileSystem::CreateUniqueFile(
        GPathName(inLocalFolder, GPathName(GString(name, GUTF8Encoding::GetDefault(), false))),
        outCreatedFile, nullptr, false);
    const GBuffer full = Resolve(inPath);
    CheckResult(mComponent.KitSetInt(Property::kTransferMode, kBinary), kFtpNoOperation);
    CheckResult(mComponent.KitSetText(Property::kRemoteFile, full), kFtpNoOperation);
    CheckResult(mComponent.KitSetText(Property::kLocalFile, SystemPathBytes(outCreatedFile)),
                kFtpNoOperation);
    CheckResult(mComponent.KitSetInt(Property::kOverwrite, 1), kFtpNoOperation);
    RunDownload();
}

void GNIPWorksFTPConnectionImp::RunDownload()
{
    mComponent.ClearTransferred();
    int32 result = mComponent.KitDo(Method::kDownload);
    if (result == 0)
        return;
    // The kit writes a download beside the local file and removes it when it fails: what it wrote
    // is what its progress events counted.
    if (result == kDataInterfaceError && mComponent.GetTransferred() == 0) {
        // Once more, with the data connection opened before the transfer command.
        mComponent.SetConfig(GBuffer("BlockConnectOnPASV"), GBuffer("True"));
        try {
            result = mComponent.KitDo(Method::kDownload);
        } catch (...) {
            mComponent.SetConfig(GBuffer("BlockConnectOnPASV"), GBuffer("False"));
            throw;
        }
        mComponent.SetConfig(GBuffer("BlockConnectOnPASV"), GBuffer("False"));
    }
    CheckResult(result, kFtpReadFile);
}

void GNIPWorksFTPConnectionImp::DownloadWithProgress(const GBuffer& inPath, const GPathName& inLocalFile,
                                                     GProgressor* inProgressor)
{
    mComponent.SetProgressor(inProgressor);
    auto finish = [this] {
        try {
            FinishProgress();
        } catch (...) {  // the download's own outcome counts
        }
    };
    try {
        Download(inPath, inLocalFile, false);
    } catch (...) {
        finish();
        throw;
    }
    finish();
}
