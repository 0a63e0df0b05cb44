#include "foundation/core/GErrorIDs.h"
#include "foundation/core/GPathName.h"

#include "foundation/core/GException.h"
#include "foundation/core/GPathUnits.h"
#include "foundation/core/GTextUnits.h"

using GPathUnits::Pieces;
using GPathUnits::Units;

namespace {

const Units kVolumesFolder = u"/Volumes";

}  // namespace

GPathName GPathName::GetRelativePath(const GPathName& inBase) const
{
    if (!IsAbsolute() || !inBase.IsAbsolute())
        throw GSimpleException(GErrorID::kPathNotAbsolute);
    Pieces path = GPathUnits::SplitNonEmpty(GTextUnits::Of(mText), u'/');
    Pieces base = GPathUnits::SplitNonEmpty(GTextUnits::Of(inBase.mText), u'/');
    size_t common = 0;
    while (common < path.size() && common < base.size() && path[common] == base[common])
        ++common;
    Pieces relative(base.size() - common, u"..");
    relative.insert(relative.end(), path.begin() + long(common), path.end());
    GPathName result;
    result.SetPath(GTextUnits::ToString(GPathUnits::Join(relative, u'/')));
    return result;
}

int32 GPathName::GetDepth() const
{
    // Trailing '/'s do not count as a level: "a/" is as deep as "a".
    Units text = GTextUnits::Of(mText);
    while (text.size() > 1 && text.back() == u'/')
        text.pop_back();
    GPathName path;
    path.SetText(GTextUnits::ToString(text));
    const size_t rootLength = size_t(path.GetRootSeparatorLength());
    int32 depth = 0;
    while (GTextUnits::Length(path.mText) > int32(rootLength)) {
        GPathName parent = path.GetParent();
        if (GTextUnits::Length(parent.mText) >= GTextUnits::Length(path.mText))
            break;
        path = parent;
        ++depth;
    }
    if (GPathUnits::StartsWith(text, kVolumesFolder))
        depth = depth >= 2 ? depth - 2 : 0;
    return depth;
}

bool GPathName::IsWithin(const GPathName& inFolder) const
{
    Units path = GTextUnits::Of(GetPlatformText());
    Units folder = GTextUnits::Of(inFolder.GetPlatformText());
    if (!folder.empty() && folder.size() < path.size()) {
        bool atBoundary = folder.back() == u'/' || path[folder.size()] == u'/';
        return atBoundary && path.compare(0, folder.size(), folder) == 0;
    }
    return folder.size() == path.size() && path == folder;
}

void GPathName::ReplaceInvalidNameCharacters(GString& ioName, int32 inFlags, uint16 inReplacement)
{
    Units invalid;
    if (inFlags & 4)
        invalid = u":/\\*?\"<>|";
    else if ((inFlags & 1) && (inFlags & (2 | 8)))
        invalid = u"/:";
    else if (inFlags & 1)
        invalid = u":";
    else
        invalid = u"/";
    Units name = GTextUnits::Of(ioName);
    bool changed = false;
    for (char16_t& unit : name) {
        if (invalid.find(unit) != Units::npos) {
            unit = char16_t(inReplacement);
            changed = true;
        }
    }
    if (changed)
        ioName = GTextUnits::ToString(name);
}
