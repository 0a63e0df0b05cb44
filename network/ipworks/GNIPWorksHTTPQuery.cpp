/*
 * Joins name-value pairs into "name=value&name=value" text and appends it to a URL, picking the
 * separator from what the URL already holds.
 */
#include "network/ipworks/GNIPWorksHTTPQuery.h"

GBuffer GNIPWorksQueryText(const GTable<GBufferPair>& inParameters)
{
    GBuffer text;
    for (int32 i = 0; i < inParameters.GetCount(); ++i) {
        if (i > 0)
            text.AppendByte('&');
        text += inParameters[i].first;
        text.AppendByte('=');
        text += inParameters[i].second;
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
