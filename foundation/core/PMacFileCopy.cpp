#include "foundation/core/GErrorIDs.h"
#include "foundation/core/GException.h"
#include "foundation/core/GExceptionContext.h"
#include "foundation/core/GPathName.h"
#include "foundation/core/PMacDisplacedItem.h"
#include "foundation/core/PMacFileLeftBehind.h"
#include "foundation/core/PMacFileSystemImp.h"
#include "foundation/core/PMacFileSystemSupport.h"
#include "foundation/core/PMacHiddenParts.h"
#include "foundation/core/PMacItemCopy.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

using namespace PMacFileSupport;

namespace {

// The copy grows under a hidden name beside the destination and takes the destination's name in one
// rename once whole (over a file that stands there with inReplace, also one that came meanwhile): an
// interrupted copy never leaves a part under the name other programs see. A link is copied as a link.
void CopyIntoPlace(const std::string& inSource, const GPathName& inDestination, bool inReplace)
{
    const std::string destination = UsableText(inDestination);
    const std::string hidden = PMacHiddenParts::SiblingFor(destination, "copying");
    const PMacHiddenParts::NamedAsTarget named(hidden, destination);
    PMacHiddenParts::PartLock lock;
    PMacItemCopy::CopyItem(inSource, hidden, PMacItemCopy::Purpose::kCopy, &lock);
    GExceptionContextGuard context(inDestination);
    PMacItemCopy::PlaceFileCopy(hidden, destination, inReplace);
}

}  // namespace

void PMacFileSystemImp::CopyFileInto(const GPathName& inFile, const GPathName& inDestinationFolder,
                                     GPathName& outNewPath, bool inReplace, bool inResolveSource)
{
    GPathName source = inFile;
    if (inResolveSource) {
        GExceptionContextGuard context(inFile);
        ThrowOSError(CocoaResolveAliases(inFile, source, nullptr));
    }
    GPathName folder = inDestinationFolder;
    {
        GExceptionContextGuard context(inDestinationFolder);
        if (CocoaIsAliasFile(inDestinationFolder))
            ThrowOSError(CocoaResolveAliases(inDestinationFolder, folder, nullptr));
    }
    outNewPath = GPathName(folder, GPathName(inFile.GetName()));
    PMacHiddenParts::ClearLeftoversOf(UsableText(outNewPath));
    const bool exists = IsFile(outNewPath);
    if (exists)
        PMacDisplacedItem::CheckReplacing(ToSystemText(source), outNewPath, inReplace);
    EnsureParentFolder(outNewPath);
    CopyIntoPlace(UsableText(source), outNewPath, inReplace);
}

void PMacFileSystemImp::CopyFile(const GPathName& inFile, const GPathName& inDestinationFolder,
                                 GPathName& outNewPath, bool inReplace)
{
    CopyFileInto(inFile, inDestinationFolder, outNewPath, inReplace, true);
}

void PMacFileSystemImp::CopyFileToPath(const GPathName& inSource, const GPathName& inDestination,
                                       bool inReplace, bool inFollowAliases)
{
    GPathName destination = inDestination;
    PMacHiddenParts::ClearLeftoversOf(UsableText(destination));
    bool exists = IsFile(destination);
    if (inFollowAliases && exists) {
        destination = GetLinkTarget(destination);
        exists = IsFile(destination);
    }
    GPathName source = inFollowAliases ? GetLinkTarget(inSource) : inSource;
    if (exists)
        PMacDisplacedItem::CheckReplacing(ToSystemText(source), destination, inReplace);
    bool isLink;
    {
        GExceptionContextGuard context(source);
        isLink = !inFollowAliases && CocoaIsAliasFile(source);
    }
    EnsureParentFolder(destination);
    CopyIntoPlace(UsableText(source), destination, inReplace);
    if (!isLink)
        SetWritable(destination, true);
}

// A copy that is never locked, with the source's data, attributes and dates; a
// link is copied as a link. Nothing at the destination is replaced. The callers
// give a hidden name of their own (PMacHiddenParts::SiblingFor), which takes the
// final name once the copy is whole.
void PMacFileSystemImp::CocoaCopyItem(const GPathName& inSource, const GPathName& inDestination)
{
    PMacItemCopy::CopyItem(UsableText(inSource), UsableText(inDestination), PMacItemCopy::Purpose::kCopy);
}
