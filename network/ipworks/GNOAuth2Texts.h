#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GString.h"
#include "network/GNOAuth2Imp.h"

#include <string>
#include <utility>
#include <vector>

// The texts an OAuth 2 exchange deals with: token responses and redirect queries (log lines:
// GNOAuth2SecretMasking.h).

// The token record of a token response body (JSON). inNow is the time of the request, in
// microseconds since 1970. Throws GNErrorID::kOAuthInvalidData for a response that cannot be used.
GNOAuth2Token GNParseOAuth2TokenResponse(const GBuffer& inBody, int64 inNow,
                                         const GString& inDefaultRefreshToken, const GString& inDefaultScope);

// The name-value pairs of a query string, decoded ("+" a blank, "%XX" a byte), in order.
std::vector<std::pair<std::string, std::string>> GNSplitOAuth2Query(const std::string& inQuery);
// The first value of the name; "" when it has none.
std::string GNFirstOAuth2QueryValue(const std::vector<std::pair<std::string, std::string>>& inPairs,
                                    const std::string& inName);
