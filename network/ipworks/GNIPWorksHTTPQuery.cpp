#include "network/ipworks/GNIPWorksHTTPQuery.h"

namespace {

void AppendEncoded(GBuffer& ioText, const GBuffer& inBytes)
{
    static const char kHex[] = "0123456789ABCDEF";
    for (int32 i = 0; i < inBytes.GetLength(); ++i) {
        const uint8 byte = inBytes.GetData()[i];
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z')
                                || (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_'
                                || byte == '~';
        if (unreserved) {
            ioText.AppendByte(byte);
        } else {
            ioText.AppendByte('%');
            ioText.AppendByte(uint8(kHex[byte >> 4]));
            ioText.AppendByte(uint8(kHex[byte & 0x0F]));
        }
    }
}

}  // namespace

GBuffer GNIPWorksQueryText(const GTable<GBufferPair>& inParameters)
{
    GBuffer text;
    for (int32 i = 0; i < inParameters.GetCount(); ++i) {
        if (i > 0)
            text.AppendByte('&');
        AppendEncoded(text, inParameters[i].first);
        text.AppendByte('=');
        AppendEncoded(text, inParameters[i].second);
    }
    return text;
}

GBuffer GNIPWorksURLWithQuery(const GBuffer& inURL, const GTable<GBufferPair>& inParameters)
{
    if (inParameters.IsEmpty())
        return inURL;
    GBuffer url(inURL);
    if (url.FindChar('?') < 0)
        url.AppendByte('?');
    else if (url.IsEmpty() || url.GetData()[url.GetLength() - 1] != '&')
        url.AppendByte('&');
    url += GNIPWorksQueryText(inParameters);
    return url;
}
