#include "foundation/core/GPathName.h"

#include "foundation/core/GPathUnits.h"
#include "foundation/core/GTextUnits.h"
#include "foundation/core/GUTF8Encoding.h"
#include "foundation/core/PMacFileSystemImp.h"

#include <string>

using GPathUnits::Pieces;
using GPathUnits::Units;

namespace {

const Units kLongPathPrefix = u"\\\\?\\";
const Units kLongUNCPrefix = u"\\\\?\\UNC\\";

bool IsUnreservedURLByte(unsigned char inByte)
{
    return (inByte >= 'a' && inByte <= 'z') || (inByte >= 'A' && inByte <= 'Z')
           || (inByte >= '0' && inByte <= '9') || inByte == '-' || inByte == '.' || inByte == '_'
           || inByte == '~';
}

// Every UTF-8 byte but the unreserved characters and '/' is percent-encoded.
std::string PercentEncodePath(const GBuffer& inUTF8)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (int32 i = 0; i < inUTF8.GetLength(); ++i) {
        unsigned char byte = inUTF8.GetData()[i];
        if (IsUnreservedURLByte(byte) || byte == '/') {
            encoded += char(byte);
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0x0F];
        }
    }
    return encoded;
}

}  // namespace

void GPathName::ToWindowsText(const GString& inText, GString& outText) const
{
    Units text = GTextUnits::Of(inText);
    GPathUnits::ReplaceAll(text, u'/', u'\\');
    outText = GTextUnits::ToString(text);
}

void GPathName::FromWindowsText(const GString& inText, GString& outText) const
{
    Units text = GTextUnits::Of(inText);
    if (GPathUnits::StartsWith(text, kLongUNCPrefix))
        text.erase(0, kLongUNCPrefix.size() - 1);  // the backslash before the server stays
    else if (GPathUnits::StartsWith(text, kLongPathPrefix))
        text.erase(0, kLongPathPrefix.size());
    GPathUnits::ReplaceAll(text, u'\\', u'/');
    outText = GTextUnits::ToString(text);
}

void GPathName::ToHFSText(const GString& inText, GString& outText) const
{
    Units text = GTextUnits::Of(inText);
    if (text.empty()) {
        outText.Clear();
        return;
    }
    Pieces pieces = GPathUnits::Split(text, u'/');
    size_t start = 0;
    if (pieces[0].empty()) {
        Units mountPath = u"/";
        if (pieces.size() >= 3 && pieces[1] == u"Volumes") {
            mountPath = u"/Volumes/" + pieces[2];
            pieces.erase(pieces.begin() + 1, pieces.begin() + 3);
        }
        pieces[0] = GTextUnits::Of(GetVolumeName(GTextUnits::ToString(mountPath)));
        if (pieces.size() == 1)
            pieces.emplace_back();  // a lone volume ends with ':'
        start = 1;
    } else if (pieces.size() > 1 || pieces[0] == u"..") {
        pieces.insert(pieces.begin(), Units());  // a relative colon path starts with ':'
    }
    if (pieces.back() == u"..")
        pieces.emplace_back();
    for (size_t i = start; i < pieces.size(); ++i) {
        if (pieces[i] == u"..")
            pieces[i].clear();
        else
            GPathUnits::ReplaceAll(pieces[i], u':', u'/');
    }
    outText = GTextUnits::ToString(GPathUnits::Join(pieces, u':'));
}

void GPathName::FromHFSText(const GString& inText, GString& outText) const
{
    Units text = GTextUnits::Of(inText);
    if (text.empty()) {
        outText.Clear();
        return;
    }
    Pieces pieces = GPathUnits::Split(text, u':');
    Units prefix;
    if (pieces[0].empty()) {
        pieces.erase(pieces.begin());
    } else if (pieces.size() > 1) {
        prefix = GTextUnits::Of(GetVolumeMountPath(GTextUnits::ToString(pieces[0])));
        pieces.erase(pieces.begin());
    }
    if (!pieces.empty() && pieces.back().empty())
        pieces.pop_back();
    for (Units& piece : pieces) {
        if (piece.empty())
            piece = u"..";
        else
            GPathUnits::ReplaceAll(piece, u'/', u':');
    }
    Units result = GPathUnits::Join(pieces, u'/');
    if (!prefix.empty())
        result = prefix + (GPathUnits::EndsWith(prefix, u'/') ? Units() : Units(u"/")) + result;
    outText = GTextUnits::ToString(result);
}

GString GPathName::GetFileURL() const
{
    GPathName absolute(*this);
    if (IsRelative()) {
        PMacFileSystemImp::GetCurrentFolder(absolute);
        absolute.Append(*this);
    }
    std::string path = PercentEncodePath(absolute.GetPlatformText().ToBuffer(GUTF8Encoding::GetDefault()));
    std::string url = "file://";
    if (!path.empty() && path[0] != '/')
        url += '/';
    return GString((url + path).c_str());
}
