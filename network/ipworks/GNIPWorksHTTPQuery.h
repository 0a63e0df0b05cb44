#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GBufferPair.h"
#include "foundation/core/GTable.h"

// Name-value pairs as the text of a query or of a form body: "name=value" joined by "&", names and
// values copied byte for byte. The caller encodes what needs encoding: the web-service client
// percent-encodes its query values when it builds its URLs, and a value passed already encoded
// ("%2F") must reach the server as it is, never as "%252F".
GBuffer GNIPWorksQueryText(const GTable<GBufferPair>& inParameters);

// The URL with the query text of the parameters added: after "?" when the URL has none, directly
// when it ends with "&", else after "&". No parameters leave the URL as it is.
GBuffer GNIPWorksURLWithQuery(const GBuffer& inURL, const GTable<GBufferPair>& inParameters);
