#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GBufferPair.h"
#include "foundation/core/GTable.h"

// Name-value pairs as the text of a query or of a form body: "name=value" joined by "&", names and
// values percent-encoded (letters, digits and "-._~" stay), so that no value can change the URL's
// structure.
GBuffer GNIPWorksQueryText(const GTable<GBufferPair>& inParameters);

// The URL with the query text of the parameters added: after "?" when the URL has none, directly
// when it ends with "&", else after "&". No parameters leave the URL as it is.
GBuffer GNIPWorksURLWithQuery(const GBuffer& inURL, const GTable<GBufferPair>& inParameters);
