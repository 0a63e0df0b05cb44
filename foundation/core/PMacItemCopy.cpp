#include "foundation/core/PMacItemCopy.h"

#include "base/SharedFileSystems.h"

#include "foundation/core/GErrorIDs.h"
#include "foundation/core/GException.h"
#include "foundation/core/GExceptionContext.h"
#include "foundation/core/GPathName.h"
#include "foundation/core/PLinuxAccessLists.h"
#include "foundation/core/PMacCopySync.h"
#include "foundation/core/PMacFileLeftBehind.h"
#include "foundation/core/PMacFileSystemImp.h"
#include "foundation/core/PMacFileSystemSupport.h"
#include "foundation/core/PMacHiddenParts.h"
#include "foundation/core/PUNIXDescriptor.h"
#include "foundation/core/PUNIXFileData.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <vector>

using namespace PMacFileSupport;

namespace {

[[noreturn]] void ThrowNeverRead(const std::string& inSource, const char* inKind)
{
    ThrowText(GErrorID::kPlatformFileError,
              "Cannot copy " + EscapedText(inSource) + ": it is " + inKind + ", which a copy never reads.");
}

// The process's umask, read without changing it: umask() would change it for every thread for a moment.
mode_t ProcessUmask()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, 6, "Umask:") == 0)
            return mode_t(std::strtoul(line.c_str() + 6, nullptr, 8)) & 0777;
    return 022;
}

// Removes the entry when it is still the open file: a collector that took it first removes it itself.
void RemoveIfStill(int inFile, int inFolder, const std::string& inName)
{
    struct stat file;
    struct stat named;
    if (::fstat(inFile, &file) == 0 && ::fstatat(inFolder, inName.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0
        && file.st_dev == named.st_dev && file.st_ino == named.st_ino)
        ::unlinkat(inFolder, inName.c_str(), 0);
}

// The innermost hidden tree being copied on this thread, whose files settle with the tree, and whether it
// inherits no access lists (see HiddenTree).
thread_local PMacItemCopy::HiddenTree* tTree = nullptr;
thread_local bool tTreeInheritsNone = false;

// A copy that failed goes (its descriptor, ioCopy when still open, and its lock first: a FUSE file system
// keeps a file removed while it is open under a hidden name of its own), and the failure is thrown.
[[noreturn]] void ThrowRemovingCopy(PMacCopySync::Failure& ioFailure, PUNIXDescriptor& ioCopy,
                                    int inCopyFolder, const std::string& inCopyName,
                                    PMacHiddenParts::PartLock* ioLock)
{
    if (ioCopy.Get() >= 0) {
        if (ioFailure.copy.empty())
            ioFailure.copy = PMacCopySync::PathOf(ioCopy.Get());
        ::close(ioCopy.Take());
    }
    if (ioLock != nullptr)
        ioLock->Release();
    ::unlinkat(inCopyFolder, inCopyName.c_str(), 0);
    PMacCopySync::ThrowFailure(ioFailure);
}

}  // namespace

namespace PMacItemCopy {

void CopyUserAttributes(int inFrom, int inTo, Purpose inPurpose, const std::string& inSource)
{
    ssize_t size = ::flistxattr(inFrom, nullptr, 0);
    if (size <= 0)
        return;
    std::vector<char> names(static_cast<size_t>(size));
    size = ::flistxattr(inFrom, names.data(), names.size());
    int refused = 0;
    for (ssize_t at = 0; at < size;) {
        std::string name(names.data() + at);
        at += ssize_t(name.size()) + 1;
        if (name.rfind("user.", 0) != 0 || (name == kLockedAttribute && inPurpose != Purpose::kMove))
            continue;
        ssize_t length = ::fgetxattr(inFrom, name.c_str(), nullptr, 0);
        if (length < 0)
            continue;
        std::vector<char> value(size_t(length) + 1);
        length = ::fgetxattr(inFrom, name.c_str(), value.data(), value.size());
        if (length >= 0 && ::fsetxattr(inTo, name.c_str(), value.data(), size_t(length), 0) != 0
            && refused == 0)
            refused = errno;
    }
    // Told once for the item, as the file system refuses them all alike (exFAT, network shares).
    if (refused != 0)
        PMacFileLeftBehind::TellNotKept(inSource, "user attributes", refused);
}

void PlaceFileCopy(const std::string& inHidden, const std::string& inDestination, bool inReplace)
{
    const bool placed = inReplace ? ::rename(inHidden.c_str(), inDestination.c_str()) == 0
                                  : RenameNoReplace(inHidden, inDestination);
    if (!placed) {
        const int error = errno;
        ::unlink(inHidden.c_str());
        if (error == EEXIST)
            ThrowNameTakenMeanwhile(inDestination);
        PMacFileSystemImp::ThrowSystemError(error);
    }
    SyncPlaced(inDestination);
}

void SyncPlaced(const std::string& inPlaced)
{
    // A name within a tree or a part that takes its final name later is synced with that.
    if (tTree != nullptr || PMacHiddenParts::ShownPath(inPlaced) != inPlaced)
        return;
    const std::string folder = ParentText(inPlaced);
    const PUNIXDescriptor open(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (open.Get() >= 0 && PMacCopySync::SyncFolder(open.Get()))
        return;
    const int error = errno;
    const GPathName shown = PMacFileSystemImp::FromSystemText(PMacHiddenParts::ShownPath(inPlaced));
    GExceptionContextGuard context(shown);
    PMacFileSystemImp::ThrowSystemError(error);
}

void SyncMoved(const std::string& inFrom, const std::string& inTo, bool inReplaced)
{
    try {
        SyncPlaced(inTo);
    } catch (const GException&) {
        // Gone back over nothing, a replacing move would leave neither the old item nor the new one there.
        if (!inReplaced)
            RenameNoReplace(inTo, inFrom);
        throw;
    }
    if (ParentText(inFrom) != ParentText(inTo))
        SyncFolderOf(inFrom);
}

void SyncFolderOf(const std::string& inItem)
{
    const PUNIXDescriptor open(::open(ParentText(inItem).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (open.Get() >= 0)
        PMacCopySync::SyncFolder(open.Get());
}

void SettleFolder(int inFolder, const std::string& inSource)
{
    if (tTree != nullptr)
        tTree->SettleFolder(inFolder, inSource);
}

void CopyItem(const std::string& inSource, const std::string& inDestination, Purpose inPurpose,
              PMacHiddenParts::PartLock* outLock)
{
    struct stat status;
    if (!LStat(inSource, status))
        PMacFileSystemImp::ThrowSystemError(errno);
    if (S_ISLNK(status.st_mode))
        CopyLink(inSource, inDestination);
    else
        CopyRegularFile(inSource, status, inDestination, inPurpose, outLock);
}

void CopyLink(const std::string& inSource, const std::string& inDestination)
{
    std::vector<char> target(4096);
    ssize_t length = ::readlink(inSource.c_str(), target.data(), target.size());
    if (length < 0 || size_t(length) == target.size())
        PMacFileSystemImp::ThrowSystemError(length < 0 ? errno : ENAMETOOLONG);
    if (::symlink(std::string(target.data(), size_t(length)).c_str(), inDestination.c_str()) != 0) {
        if (RefusesLinks(errno))
            ThrowLinksRefused(inSource, inDestination);
        PMacFileSystemImp::ThrowSystemError(errno);
    }
}

void CopyRegularFile(const std::string& inSource, const struct stat& inStatus,
                     const std::string& inDestination, Purpose inPurpose, PMacHiddenParts::PartLock* outLock)
{
    CopyRegularFileAt(AT_FDCWD, inSource, inSource, inStatus, AT_FDCWD, inDestination, inPurpose, outLock);
}

void CopyRegularFileAt(int inFolder, const std::string& inName, const std::string& inSource,
                       const struct stat& inStatus, int inCopyFolder, const std::string& inCopyName,
                       Purpose inPurpose, PMacHiddenParts::PartLock* outLock)
{
    if (const char* kind = PMacFileLeftBehind::KindOf(inStatus.st_mode))
        ThrowNeverRead(inSource, kind);
    PUNIXDescriptor from(::openat(inFolder, inName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat status;
    if (from.Get() < 0 || ::fstat(from.Get(), &status) != 0)
        PMacFileSystemImp::ThrowSystemError(errno);
    if (S_ISDIR(status.st_mode))
        PMacFileSystemImp::ThrowSystemError(EISDIR);
    if (!S_ISREG(status.st_mode))
        ThrowNeverRead(inSource, "no regular file");
    // Never more than the source grants, from the start: nothing depends on a change of mode that the
    // copy's file system may refuse.
    const mode_t mode = PLinuxAccessLists::ModeWithinList(from.Get(), status.st_mode) & 0777;
    PUNIXDescriptor to(::openat(inCopyFolder, inCopyName.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (to.Get() < 0) {
        PMacCopySync::Failure failure;
        failure.step = PMacCopySync::Step::kCreate;
        failure.error = errno;
        failure.source = inSource;
        if (inCopyFolder == AT_FDCWD)
            failure.copy = inCopyName;
        else if (const std::string folder = PMacCopySync::PathOf(inCopyFolder); !folder.empty())
            failure.copy = JoinText(folder, inCopyName);
        PMacCopySync::ThrowFailure(failure);
    }
    if (outLock != nullptr && !outLock->HoldNew(::dup(to.Get()))) {
        const int error = errno;
        RemoveIfStill(to.Get(), inCopyFolder, inCopyName);
        PMacFileSystemImp::ThrowSystemError(error);
    }
    CopyUserAttributes(from.Get(), to.Get(), inPurpose, inSource);
    PMacCopySync::Failure failure;
    failure.source = inSource;
    if (!PUNIXCopyFileData(from.Get(), status, to.Get())) {
        failure.error = errno;
        ThrowRemovingCopy(failure, to, inCopyFolder, inCopyName, outLock);
    }
    // After the data, since writing takes a set-user-ID or set-group-ID bit away. The data is whole:
    // what a file system refuses of the rest is told, never a failure (see PMacFileLeftBehind).
    if (inPurpose != Purpose::kCopy)
        CarryPermissions(from.Get(), to.Get(), status.st_mode, false, inSource);
    struct timespec times[2] = {status.st_atim, status.st_mtim};
    if (inPurpose == Purpose::kCopyWithPermissions)
        times[1].tv_nsec = 0;
    // A part on a share keeps its own times until it has its final name: dated back, it would look left
    // there long ago to another machine's collection (see PartLock::DeferDates).
    if (outLock != nullptr && travok::shared::MayBeSharedWithOtherMachines(to.Get()))
        outLock->DeferDates(times);
    else if (::futimens(to.Get(), times) != 0)
        PMacFileLeftBehind::TellNotKept(inSource, "dates", errno);
    // A copy whose data did not reach its file system is no copy: it goes, and the caller replaces nothing
    // with it. In a tree, the tree settles it, and fails with it.
    if (tTree != nullptr) {
        if (!tTree->Settle(to.Take(), inSource)) {
            ::unlinkat(inCopyFolder, inCopyName.c_str(), 0);
            tTree->ThrowFirstFailure();
        }
        return;
    }
    if (!PMacCopySync::SyncAndClose(to.Take(), failure))
        ThrowRemovingCopy(failure, to, inCopyFolder, inCopyName, outLock);
}

HiddenTree::HiddenTree(const std::string& inTree) : mOuter(tTree), mOuterInheritsNone(tTreeInheritsNone)
{
    tTree = this;
    tTreeInheritsNone = PLinuxAccessLists::FolderPassesOnNone(ParentText(inTree));
}

HiddenTree::~HiddenTree()
{
    tTree = mOuter;
    tTreeInheritsNone = mOuterInheritsNone;
}

bool HiddenTree::Settle(int inCopy, const std::string& inSource)
{
    return mFiles.Add(inCopy, inSource);
}

void HiddenTree::ThrowFirstFailure()
{
    mFiles.ThrowFirstFailure();
}

void HiddenTree::SettleFolder(int inFolder, const std::string& inSource)
{
    mFiles.AddFolder(inFolder, inSource);
}

void HiddenTree::Finish(int inFolder, const std::string& inText)
{
    // The tree's own folder too, which on a journaling file system commits the tree's changes once.
    if (mFiles.Finish(inFolder))
        return;
    const int error = errno;
    const GPathName shown = PMacFileSystemImp::FromSystemText(PMacHiddenParts::ShownPath(inText));
    GExceptionContextGuard context(shown);
    PMacFileSystemImp::ThrowSystemError(error);
}

void CarryModeUnderUmask(int inFrom, int inTo, mode_t inMode, const std::string& inSource)
{
    const mode_t mode = PLinuxAccessLists::ModeWithinList(inFrom, inMode) & 0777 & ~ProcessUmask();
    if (::fchmod(inTo, mode) != 0)
        PMacFileLeftBehind::TellNotKept(inSource, "permissions", errno);
}

void CarryPermissions(int inFrom, int inTo, mode_t inMode, bool inFolder, const std::string& inSource)
{
    // The mode first: an access list then sets the group bits to its mask.
    if (::fchmod(inTo, inMode & 07777) != 0)
        PMacFileLeftBehind::TellNotKept(inSource, "permissions", errno);
    int error = 0;
    if (!PLinuxAccessLists::CopyLists(inFrom, inTo, inFolder, tTree != nullptr && tTreeInheritsNone, error))
        PMacFileLeftBehind::TellNotKept(inSource, "access control lists", error);
}

}  // namespace PMacItemCopy
