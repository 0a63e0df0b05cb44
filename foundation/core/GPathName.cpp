#include "foundation/core/GPathName.h"

#include "foundation/core/GErrorIDs.h"
#include "foundation/core/GException.h"
#include "foundation/core/GPathUnits.h"
#include "foundation/core/GTextUnits.h"
#include "foundation/core/GUTF8Encoding.h"

using GPathUnits::Pieces;
using GPathUnits::Units;

namespace {

// Removes "." elements and "x/.." pairs (x neither ".." nor empty); true when something went.
bool RemoveDotElements(Pieces& ioPieces)
{
    bool removed = false;
    size_t i = 0;
    while (i < ioPieces.size()) {
        if (i > 0 && ioPieces[i] == u".." && ioPieces[i - 1] != u".." && !ioPieces[i - 1].empty()) {
            ioPieces.erase(ioPieces.begin() + long(i) - 1, ioPieces.begin() + long(i) + 1);
            --i;
            removed = true;
        } else if (ioPieces[i] == u".") {
            ioPieces.erase(ioPieces.begin() + long(i));
            removed = true;
        } else {
            ++i;
        }
    }
    return removed;
}

// One trailing '/' goes, but the root "/" stays.
bool RemoveTrailingEmptyElement(Pieces& ioPieces)
{
    bool isRoot = ioPieces.size() == 2 && ioPieces[0].empty() && ioPieces[1].empty();
    if (ioPieces.size() < 2 || !ioPieces.back().empty() || isRoot)
        return false;
    ioPieces.pop_back();
    return true;
}

}  // namespace

const GPathName GPathName::Empty;

GPathName::GPathName(const GString& inText)
{
    SetPath(inText);
}

// File names on Linux are UTF-8 bytes; read as ASCII, any other character would be lost.
GPathName::GPathName(const char* inText)
{
    SetPath(GString(inText, GUTF8Encoding::GetDefault(), GString::kKeepEncoding));
}

GPathName::GPathName(const GPathName& inFolder, const GPathName& inRelative) : mText(inFolder.mText)
{
    Append(inRelative);
}

GPathName& GPathName::operator=(const GPathName& inOther)
{
    mText = inOther.mText;
    return *this;
}

GPathName::~GPathName() = default;

void GPathName::SetPath(const GString& inText)
{
    SetText(inText);
    Normalize();
}

void GPathName::Normalize()
{
    Units text = GTextUnits::Of(mText);
    if (text.empty())
        return;
    Pieces pieces = GPathUnits::Split(text, u'/');
    bool removedDots = RemoveDotElements(pieces);
    bool removedTrailing = RemoveTrailingEmptyElement(pieces);
    if (!removedDots && !removedTrailing)
        return;
    // An absolute path whose elements all cancelled out is the root; a relative
    // one stays relative (empty), whatever trailing '/' it had.
    bool absolute = text[0] == u'/';
    if (pieces.size() == 1 && pieces[0].empty())
        mText = absolute ? GString("/") : GString();
    else
        mText = GTextUnits::ToString(GPathUnits::Join(pieces, u'/'));
}

void GPathName::ToPlatformText(const GString& inText, GString& outText) const
{
    ToPOSIXText(inText, outText);
}

void GPathName::FromPlatformText(const GString& inText, GString& outText) const
{
    FromPOSIXText(inText, outText);
}

GString GPathName::NormalizeText(const GString& inText) const
{
    GPathName path;
    path.SetPath(inText);
    return path.mText;
}

GString GPathName::GetSystemPath() const
{
    GString text;
    ToPlatform(mText, text);
    return text;
}

void GPathName::SetSystemPath(const GString& inText)
{
    GString text;
    FromPlatform(inText, text);
    SetPath(text);
}

GString GPathName::GetPlatformPath() const
{
    GString text;
    ToPlatformText(mText, text);
    return text;
}

void GPathName::SetPlatformPath(const GString& inText)
{
    GString text;
    FromPlatformText(inText, text);
    SetPath(text);
}

GString GPathName::GetHFSPath() const
{
    GString text;
    ToHFSText(mText, text);
    return text;
}

void GPathName::SetHFSPath(const GString& inText)
{
    GString text;
    FromHFSText(inText, text);
    SetPath(text);
}

GString GPathName::GetWindowsPath() const
{
    GString text;
    ToWindowsText(mText, text);
    return text;
}

void GPathName::SetWindowsPath(const GString& inText)
{
    GString text;
    FromWindowsText(inText, text);
    SetPath(text);
}

GString GPathName::GetVolumeNamePath() const
{
    GString text;
    ToVolumeNamePath(mText, text);
    return text;
}

void GPathName::SetVolumeNamePath(const GString& inText)
{
    Units units = GTextUnits::Of(inText);
    if (GPathUnits::StartsWith(units, u"http://") || GPathUnits::StartsWith(units, u"ftp://"))
        throw GSimpleException(GErrorID::kURLNotSupported);
    GString text;
    FromVolumeNamePath(inText, text);
    SetPath(text);
}

GPathName& GPathName::Append(const GPathName& inRelative)
{
    if (inRelative.IsAbsolute() || inRelative.IsNetworkPath())
        throw GSimpleException(GErrorID::kPathNotRelative);
    AppendText(inRelative.mText);
    return *this;
}

void GPathName::AppendText(const GString& inText)
{
    if (inText.IsEmpty())
        return;
    if (mText.IsEmpty()) {
        SetPath(inText);
        return;
    }
    Units text = GTextUnits::Of(mText);
    if (!GPathUnits::EndsWith(text, u'/'))
        text += u'/';
    SetPath(GTextUnits::ToString(text + GTextUnits::Of(inText)));
}
