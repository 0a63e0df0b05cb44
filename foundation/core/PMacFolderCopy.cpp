#include "foundation/core/GDateTime.h"
#include "foundation/core/GErrorIDs.h"
#include "foundation/core/GException.h"
#include "foundation/core/GPathName.h"
#include "foundation/core/PMacFileLeftBehind.h"
#include "foundation/core/PMacFileSystemImp.h"
#include "foundation/core/PMacFileSystemSupport.h"
#include "foundation/core/PMacFolderWalk.h"
#include "foundation/core/PMacHiddenParts.h"

// Copying folder trees: every folder is entered once per branch, so links that
// lead back up are copied as links or skipped instead of being followed again.

using PMacFolderWalk::Chain;
using Imp = PMacFileSystemImp;

namespace {

GPathName Counterpart(const GPathName& inItem, const GPathName& inFolder)
{
    return GPathName(inFolder, GPathName(inItem.GetName()));
}

void CopyTree(const GPathName& inSource, const GPathName& inDestination, bool inMerge, Chain& ioChain);

// Tells of a pipe, socket or device (or a link to one): a copy leaves it out, and the parts of the
// project's own operations (see PMacHiddenParts::IsOperationPart) without a word.
bool LeftOut(const GPathName& inItem)
{
    const std::string text = Imp::ToSystemText(inItem);
    if (PMacHiddenParts::IsOperationPart(PMacFileSupport::NameText(text)))
        return true;
    const char* kind = PMacFileLeftBehind::LeftOutKind(text);
    if (kind != nullptr)
        PMacFileLeftBehind::TellNotCopied(text, kind);
    return kind != nullptr;
}

// A folder alias leading back to a folder being copied is copied as a link, not followed.
void CopyItem(const GPathName& inItem, const GPathName& inDestination, bool inMerge, Chain& ioChain)
{
    GPathName scratch;
    if (LeftOut(inItem))
        return;
    if (Imp::IsFile(inItem)) {
        Imp::CopyFile(inItem, inDestination, scratch, inMerge);
    } else if (ioChain.Contains(inItem)) {
        Imp::CopyFileToPath(inItem, Counterpart(inItem, inDestination), inMerge, false);
    } else {
        CopyTree(inItem, Counterpart(inItem, inDestination), inMerge, ioChain);
    }
}

// The folder at inDestination (made, or merged into with inMerge) gets a copy of the source's tree.
void CopyTree(const GPathName& inSource, const GPathName& inDestination, bool inMerge, Chain& ioChain)
{
    Imp::CheckPath(inSource);
    Imp::CheckPath(inDestination);
    // Listed first: a folder that cannot be listed fails before its copy is begun.
    const std::vector<GPathName> items = PMacFolderWalk::ListItems(inSource);
    bool created = Imp::CreateFolder(inDestination);
    if (!inMerge && !created)
        throw GSimpleException(GErrorID::kDestinationExists);
    Imp::CopyLabelAndIcon(inSource, inDestination);
    bool entered = ioChain.Enter(inSource);
    for (const GPathName& item : items)
        CopyItem(item, inDestination, inMerge, ioChain);
    if (entered)
        ioChain.Leave();
    Imp::CopyDates(inSource, inDestination);
    Imp::CopyPermissions(inSource, inDestination);
    Imp::SetLocked(inDestination, Imp::GetLockStatus(inSource) == Imp::kLockedFlag);
}

// Whether the folder lies inside the tree of inTree (links followed).
bool LiesWithin(const GPathName& inFolder, const GPathName& inTree)
{
    PMacFolderWalk::FolderID tree;
    if (!PMacFolderWalk::GetFolderID(inTree, tree))
        return false;
    for (GPathName folder = inFolder; !folder.IsEmpty(); folder = folder.GetParent()) {
        PMacFolderWalk::FolderID id;
        if (PMacFolderWalk::GetFolderID(folder, id) && id == tree)
            return true;
        if (Imp::ToSystemText(folder) == "/")
            break;
    }
    return false;
}

// Every folder is entered once per branch: a link leading back up is not followed again.
void CopyContentsBelow(const GPathName& inSource, const GPathName& inDestination, bool inReplace,
                       Chain& ioChain)
{
    if (!ioChain.Enter(inSource))
        return;
    for (const GPathName& item : PMacFolderWalk::ListItems(inSource)) {
        GPathName scratch;
        if (LeftOut(item))
            continue;
        if (Imp::IsFile(item)) {
            try {
                Imp::CopyFile(item, inDestination, scratch, inReplace);
            } catch (const GException& failure) {
                if (failure.GetID() != GErrorID::kDuplicate)
                    throw;
            }
            continue;
        }
        if (ioChain.Contains(item))
            continue;
        GPathName folder = Counterpart(item, inDestination);
        Imp::CreateFolder(folder);
        Imp::CopyLabelAndIcon(item, folder);
        CopyContentsBelow(item, folder, inReplace, ioChain);
    }
    ioChain.Leave();
}

using CopyAttributes = void (*)(const GPathName&, const GPathName&);

void CopyAttributesBelow(const GPathName& inSource, const GPathName& inDestination, CopyAttributes inCopy,
                         Chain& ioChain)
{
    if (!ioChain.Enter(inSource))
        return;
    for (const GPathName& item : PMacFolderWalk::ListItems(inSource)) {
        // What a copy leaves out has no counterpart.
        const std::string text = Imp::ToSystemText(item);
        if (PMacFileLeftBehind::LeftOutKind(text) != nullptr
            || PMacHiddenParts::IsOperationPart(PMacFileSupport::NameText(text)))
            continue;
        GPathName counterpart = Counterpart(item, inDestination);
        if (Imp::IsFile(item)) {
            inCopy(item, counterpart);
        } else if (Imp::IsFolder(item) && !ioChain.Contains(item)) {
            CopyAttributesBelow(item, counterpart, inCopy, ioChain);
            inCopy(item, counterpart);
        }
    }
    ioChain.Leave();
}

}  // namespace

void PMacFileSystemImp::CopyFolder(const GPathName& inSource, const GPathName& inDestinationParent,
                                   GPathName& outDestination, bool inMerge)
{
    CheckPath(inSource);
    CheckPath(inDestinationParent);
    // A copy inside its own source would grow without end.
    GPathName resolvedParent;
    Imp::GetAliasResolutionCode(inDestinationParent, resolvedParent, nullptr);
    if (LiesWithin(resolvedParent.IsEmpty() ? inDestinationParent : resolvedParent, inSource))
        throw GSimpleException(GErrorID::kBadMove);
    outDestination = Counterpart(inSource, inDestinationParent);
    PMacHiddenParts::WithinFolderCopy items;
    Chain chain;
    CopyTree(inSource, outDestination, inMerge, chain);
}

void PMacFileSystemImp::CopyFolderContents(const GPathName& inSource, const GPathName& inDestination,
                                           bool inReplace)
{
    CheckPath(inSource);
    CheckPath(inDestination);
    PMacHiddenParts::WithinFolderCopy items;
    Chain chain;
    chain.Enter(inDestination);
    CopyContentsBelow(inSource, inDestination, inReplace, chain);
}

void PMacFileSystemImp::CopyDates(const GPathName& inSource, const GPathName& inDestination)
{
    CheckPath(inSource);
    CheckPath(inDestination);
    GDateTime date;
    GetCreationDate(inSource, date);
    SetCreationDate(inDestination, date);
    GetModificationDate(inSource, date);
    SetModificationDate(inDestination, date);
}

void PMacFileSystemImp::CopyFolderDates(const GPathName& inSource, const GPathName& inDestination)
{
    CheckPath(inSource);
    CheckPath(inDestination);
    Chain chain;
    CopyAttributesBelow(inSource, inDestination, &Imp::CopyDates, chain);
}

void PMacFileSystemImp::CopyFolderPermissions(const GPathName& inSource, const GPathName& inDestination)
{
    CheckPath(inSource);
    CheckPath(inDestination);
    Chain chain;
    CopyAttributesBelow(inSource, inDestination, &Imp::CopyPermissions, chain);
}
