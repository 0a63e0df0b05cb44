/*
 * Converts between POSIX paths and volume-name paths. A path under /Volumes/<mount>, or under the
 * root, becomes /<volume name>/..., with any colon written as \/. Volume names come from
 * PMacVolumeLookup. When the lookup finds none, the name is the mount folder's last component with
 * ':' and '/' swapped.
 */
#include "foundation/core/PMacPathNameImpBase.h"

#include "foundation/core/GPathName.h"
#include "foundation/core/GPathUnits.h"
#include "foundation/core/GTextUnits.h"
#include "foundation/core/PMacVolumeLookup.h"

using GPathUnits::Units;

namespace {

const Units kVolumesFolder = u"/Volumes/";
const Units kEscapedColon = u"\\/";

}  // namespace

bool PMacPathNameImpBase::IsEqual(const PMacPathNameImpBase& inOther) const
{
    return GetText() == inOther.GetText();
}

int32 PMacPathNameImpBase::GetMountPrefixLength(const GString& inText)
{
    Units text = GTextUnits::Of(inText);
    if (text.empty() || text[0] != u'/')
        return 0;
    // Text shorter than 10 units cannot be /Volumes/ plus a name, so the root alone, length 1, is
    // the mount prefix; "/Volumes/Disk/a" gives 13.
    if (text.size() < 10 || !GPathUnits::StartsWith(text, kVolumesFolder))
        return 1;
    size_t end = text.find(u'/', kVolumesFolder.size());
    return int32(end == Units::npos ? text.size() : end);
}

GString PMacPathNameImpBase::GetVolumeName(const GString& inMountPath)
{
    if (inMountPath.IsEmpty())
        return GString();
    GPathName mountPath;
    mountPath.SetSystemPath(inMountPath);
    GString name;
    if (PMacVolumeLookup::FindVolumeName(mountPath.GetPlatformPath(), name))
        return name;
    // The last piece is the mount folder's own name; for example "/Volumes/A:B" yields "A/B".
    Units last = GPathUnits::Split(GTextUnits::Of(inMountPath), u'/').back();
    GPathUnits::ReplaceAll(last, u':', u'/');
    return GTextUnits::ToString(last);
}

GString PMacPathNameImpBase::GetVolumeName() const
{
    Units mountPath = GTextUnits::Of(GetText()).substr(0, size_t(GetMountPrefixLength()));
    return GetVolumeName(GTextUnits::ToString(mountPath));
}

GString PMacPathNameImpBase::GetVolumeMountPath(const GString& inVolumeName)
{
    if (inVolumeName.IsEmpty())
        return GString();
    GString mountPath;
    if (PMacVolumeLookup::FindMountedVolume(inVolumeName, mountPath))
        return mountPath;
    Units name = GTextUnits::Of(inVolumeName);
    GPathUnits::ReplaceAll(name, u'/', u':');
    // With no mounted volume of that name, the answer is the path it would have under /Volumes/,
    // with '/' in the name written as ':'.
    return GTextUnits::ToString(kVolumesFolder + name);
}

void PMacPathNameImpBase::ToVolumeNamePath(const GString& inPOSIXText, GString& outText)
{
    Units text = GTextUnits::Of(inPOSIXText);
    outText.Clear();
    if (text.empty() || text == u"..") {
        outText = GTextUnits::ToString(text.empty() ? u"./" : u"../");
        return;
    }
    if (text[0] != u'/') {
        outText = inPOSIXText;
        return;
    }
    GPathUnits::Pieces pieces = GPathUnits::Split(text, u'/');
    int32 prefixLength = GetMountPrefixLength(inPOSIXText);
    Units mountPath = u"/";
    if (prefixLength >= 2) {
        mountPath = text.substr(0, size_t(prefixLength));
        // For "/Volumes/Disk/a" the pieces are "", "Volumes", "Disk", "a"; dropping pieces 1 and 2
        // leaves "/a" to follow the volume name.
        pieces.erase(pieces.begin() + 1, pieces.begin() + 3);
    }
    Units result = u"/" + GTextUnits::Of(GetVolumeName(GTextUnits::ToString(mountPath)))
                   + GPathUnits::Join(pieces, u'/');
    Units escaped;
    for (char16_t unit : result)
        escaped += unit == u':' ? kEscapedColon : Units(1, unit);
    outText = GTextUnits::ToString(escaped);
}

void PMacPathNameImpBase::FromVolumeNamePath(const GString& inText, GString& outPOSIXText)
{
    Units text = GTextUnits::Of(inText);
    // The search resumes one unit past each replaced colon, so every \/ pair becomes ':' before
    // the first component is read as a volume name.
    for (size_t at = text.find(kEscapedColon); at != Units::npos; at = text.find(kEscapedColon, at + 1))
        text.replace(at, kEscapedColon.size(), u":");
    outPOSIXText.Clear();
    if (text.empty())
        return;
    if (text[0] != u'/') {
        outPOSIXText = GTextUnits::ToString(text);
        return;
    }
    size_t nameEnd = text.find(u'/', 1);
    if (nameEnd == Units::npos) {
        outPOSIXText = GetVolumeMountPath(GTextUnits::ToString(text.substr(1)));
        return;
    }
    Units mountPath = GTextUnits::Of(GetVolumeMountPath(GTextUnits::ToString(text.substr(1, nameEnd - 1))));
    // A root mount path already ends in '/', so the slash after the name is dropped to avoid "//".
    Units rest = mountPath == u"/" ? text.substr(nameEnd + 1) : text.substr(nameEnd);
    outPOSIXText = GTextUnits::ToString(mountPath + rest);
}
