#include "foundation/core/GException.h"
#include "foundation/core/GFolderItemMask.h"
#include "foundation/core/GPathName.h"
#include "foundation/core/PMacFileSystemImp.h"
#include "foundation/core/PMacFolderWalk.h"

// Deleting the items of folder trees as the delete and recurse masks ask; links to folders are never
// entered.

using PMacFolderWalk::Chain;
using Imp = PMacFileSystemImp;
using Mask = GFolderItemMask;

namespace {

const GString& DSStoreName()
{
    static const GString sName(".DS_Store");
    return sName;
}

bool DeleteItems(const GPathName& inFolder, int32 inDeleteMask, int32 inRecurseMask, Chain& ioChain);

// Enters the folder unless it is already being walked further up (a link cycle).
bool DeleteItemsBelow(const GPathName& inFolder, int32 inDeleteMask, int32 inRecurseMask, Chain& ioChain)
{
    if (!ioChain.Enter(inFolder))
        return false;
    bool emptied = DeleteItems(inFolder, inDeleteMask, inRecurseMask, ioChain);
    ioChain.Leave();
    return emptied;
}

bool DeleteFileItem(const GPathName& inItem, bool inAlias, int32 inDeleteMask)
{
    if (inItem.GetName() == DSStoreName()) {
        Imp::DeleteFile(inItem);
        return true;
    }
    int32 kind = inAlias ? Mask::kAliases : Mask::kFiles;
    if ((inDeleteMask & kind) == 0 || (Imp::IsHidden(inItem) && (inDeleteMask & Mask::kHidden) == 0))
        return false;
    Imp::DeleteFile(inItem);
    return true;
}

bool DeleteFolderItem(const GPathName& inItem, bool inAlias, int32 inDeleteMask, int32 inRecurseMask,
                      Chain& ioChain)
{
    int32 kind = inAlias ? Mask::kAliases : Mask::kFolders;
    bool hidden = Imp::IsHidden(inItem);
    bool visible = !hidden || (inDeleteMask & Mask::kHidden) != 0;
    // A link to a folder is never entered, whatever the recurse mask asks: what it leads to lies outside
    // the tree. With the alias bit of the delete mask the link itself goes.
    if (!inAlias && (inRecurseMask & kind) != 0) {
        if (hidden && (inRecurseMask & Mask::kHidden) == 0)
            return false;
        bool emptied = DeleteItemsBelow(inItem, inDeleteMask, inRecurseMask, ioChain);
        if (!emptied || (inDeleteMask & kind) == 0 || !visible)
            return false;
        Imp::DeleteFolder(inItem);
        return true;
    }
    if ((inDeleteMask & kind) == 0 || !visible)
        return false;
    if (!inAlias && !PMacFolderWalk::ListItems(inItem).empty())
        return false;
    Imp::DeleteFolder(inItem);
    return true;
}

bool DeleteItems(const GPathName& inFolder, int32 inDeleteMask, int32 inRecurseMask, Chain& ioChain)
{
    Imp::CheckPath(inFolder);
    bool emptied = true;
    for (const GPathName& item : PMacFolderWalk::ListItems(inFolder)) {
        bool alias = Imp::IsAlias(item);
        if (Imp::IsFile(item)) {
            emptied = DeleteFileItem(item, alias, inDeleteMask) && emptied;
        } else if (Imp::IsFolder(item)) {
            emptied = DeleteFolderItem(item, alias, inDeleteMask, inRecurseMask, ioChain) && emptied;
        } else if (alias && (inDeleteMask & Mask::kAliases) != 0) {
            Imp::DeleteFile(item);
        }
    }
    return emptied;
}

}  // namespace

bool PMacFileSystemImp::DeleteFolderItems(const GPathName& inFolder, int32 inDeleteMask, int32 inRecurseMask)
{
    CheckPath(inFolder);
    Chain chain;
    chain.Enter(inFolder);
    return DeleteItems(inFolder, inDeleteMask, inRecurseMask, chain);
}

bool PMacFileSystemImp::DeleteFolderRecursive(const GPathName& inFolder, int32 inDeleteMask,
                                              int32 inRecurseMask)
{
    CheckPath(inFolder);
    if (!Imp::IsFolder(inFolder))
        return false;
    // A link to a folder goes itself: the folder it leads to is not the one named.
    if (Imp::IsAlias(inFolder))
        return Imp::DeleteFolder(inFolder);
    if (DeleteFolderItems(inFolder, inDeleteMask, inRecurseMask))
        Imp::DeleteFolder(inFolder);
    return true;
}
