/*
 * Turns a token response body into a GNOAuth2Token and splits redirect query strings into decoded
 * name-value pairs. GNParseOAuth2TokenResponse parses the JSON once, then builds the token from
 * it. The access token, token type, lifetime, refresh token and scope each come from their own
 * helper. Any JSON exception raised along the way becomes GNErrorID::kOAuthInvalidData, so callers
 * see a single error type.
 */
#include "network/ipworks/GNOAuth2Texts.h"

#include "foundation/core/GUTF8Encoding.h"
#include "network/GNErrorIDs.h"
#include "network/GNException.h"
#include "platform/ipworks/KitTexts.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <limits>

namespace {

// Without an expiry or a refresh token the token is taken to live ten years of 365 days.
constexpr uint64_t kLifetimeWithoutExpiry = 315360000;
// With a refresh token but no expiry, one hour.
constexpr uint64_t kLifetimeWithRefreshToken = 3600;

GString JsonToGString(const nlohmann::json& inValue)
{
    const std::string& text = inValue.get_ref<const std::string&>();
    // get_ref throws a json type_error when the value is not a string; the catch in
    // GNParseOAuth2TokenResponse turns that into kOAuthInvalidData.
    return GString(GBuffer(text.data(), static_cast<int32>(text.size())), GUTF8Encoding::GetDefault(), true);
}

// A non-negative integer member, or nothing (text, negative and fractional values are passed over).
bool Lifetime(const nlohmann::json& inDocument, const char* inName, uint64_t& outSeconds)
{
    const auto member = inDocument.find(inName);
    if (member == inDocument.end() || !member->is_number_integer())
        return false;
    // nlohmann keeps a non-negative parsed integer as unsigned and a negative one as signed, so
    // both kinds are checked. Floats fail is_number_integer above.
    if (member->is_number_unsigned()) {
        outSeconds = member->get<uint64_t>();
        return true;
    }
    if (member->get<int64_t>() < 0)
        return false;
    outSeconds = static_cast<uint64_t>(member->get<int64_t>());
    return true;
}

// The time the token lives to; a lifetime beyond the latest time that can be held ends there.
int64 TokenExpiry(int64 inNow, uint64_t inSeconds)
{
    constexpr int64 kLatest = std::numeric_limits<int64>::max();
    constexpr uint64_t kMicrosecondsPerSecond = 1000000;
    // room is how many whole seconds still fit before the largest int64. With now = 0 that is
    // 9223372036854 seconds, so a lifetime of 10000000000000 gives kLatest. A negative now is
    // clamped to 0 so the subtraction cannot overflow.
    const uint64_t room = static_cast<uint64_t>(kLatest - std::max<int64>(inNow, 0)) / kMicrosecondsPerSecond;
    if (inSeconds > room)
        return kLatest;
    return inNow + static_cast<int64>(inSeconds * kMicrosecondsPerSecond);
}

uint64_t TokenLifetime(const nlohmann::json& inDocument)
{
    uint64_t seconds = 0;
    // A usable expires_in wins. One that is text or negative falls through to expires.
    if (Lifetime(inDocument, "expires_in", seconds) || Lifetime(inDocument, "expires", seconds))
        return seconds;
    const auto refresh = inDocument.find("refresh_token");
    // The refresh token only counts when it is a string. A null one, for instance, gives the
    // ten-year lifetime.
    return refresh != inDocument.end() && refresh->is_string() ? kLifetimeWithRefreshToken
                                                               : kLifetimeWithoutExpiry;
}

void CheckTokenType(const nlohmann::json& inDocument)
{
    const auto type = inDocument.find("token_type");
    // A missing or non-string token_type is accepted as Bearer.
    if (type == inDocument.end() || !type->is_string())
        return;
    // The whole word in any case: "bearerX" is another type.
    const std::string& text = type->get_ref<const std::string&>();
    static const std::string kBearer = "bearer";
    bool bearer = text.size() == kBearer.size();
    for (std::size_t i = 0; bearer && i < kBearer.size(); ++i)
        bearer = std::tolower(static_cast<unsigned char>(text[i])) == kBearer[i];
    if (!bearer)
        throw GNException(GNErrorID::kOAuthInvalidData);
}

GString TokenScope(const nlohmann::json& inDocument, const GString& inDefault)
{
    // "scope" is looked at before "scopes"; a non-string member is passed over.
    for (const char* name : {"scope", "scopes"}) {
        const auto member = inDocument.find(name);
        if (member != inDocument.end() && member->is_string())
            return JsonToGString(*member);
    }
    return inDefault;
}

}  // namespace

GNOAuth2Token GNParseOAuth2TokenResponse(const GBuffer& inBody, int64 inNow,
                                         const GString& inDefaultRefreshToken, const GString& inDefaultScope)
{
    try {
        const char* bytes = reinterpret_cast<const char*>(inBody.GetData());
        // The arguments are no callback, exceptions on, and comments not allowed. A malformed body
        // throws parse_error, which the catch below handles.
        const nlohmann::json document =
            nlohmann::json::parse(bytes, bytes + inBody.GetLength(), nullptr, true, false);
        GNOAuth2Token token;
        // at throws out_of_range when access_token is missing, which also ends in
        // kOAuthInvalidData.
        token.accessToken = JsonToGString(document.at("access_token"));
        if (token.accessToken.IsEmpty())
            throw GNException(GNErrorID::kOAuthInvalidData);
        CheckTokenType(document);
        // Whatever case the response used, the stored type is always "Bearer".
        token.tokenType = GString("Bearer");
        token.expiry = TokenExpiry(inNow, TokenLifetime(document));
        const auto refresh = document.find("refresh_token");
        // A refresh_token that is present but not a string throws here rather than falling back to
        // the default.
        token.refreshToken = refresh != document.end() ? JsonToGString(*refresh) : inDefaultRefreshToken;
        token.scope = TokenScope(document, inDefaultScope);
        return token;
    } catch (const nlohmann::json::exception&) {
        // Only JSON exceptions are converted; the GNExceptions thrown above pass out unchanged.
        throw GNException(GNErrorID::kOAuthInvalidData);
    }
}

std::vector<std::pair<std::string, std::string>> GNSplitOAuth2Query(const std::string& inQuery)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    // Only one leading "&" is skipped. An empty piece such as the middle of "a=1&&b" still adds a
    // pair, while a trailing "&" adds none.
    std::size_t start = !inQuery.empty() && inQuery[0] == '&' ? 1 : 0;
    while (start < inQuery.size()) {
        std::size_t end = inQuery.find('&', start);
        if (end == std::string::npos)
            end = inQuery.size();
        const std::string pair = inQuery.substr(start, end - start);
        // The split is at the first "=", so the value may itself contain "=".
        const std::size_t equals = pair.find('=');
        pairs.emplace_back(
            IPWorksKit::FormDecode(pair.substr(0, equals)),
            equals == std::string::npos ? std::string() : IPWorksKit::FormDecode(pair.substr(equals + 1)));
        start = end + 1;
    }
    return pairs;
}

std::string GNFirstOAuth2QueryValue(const std::vector<std::pair<std::string, std::string>>& inPairs,
                                    const std::string& inName)
{
    for (const auto& pair : inPairs) {
        // Names are compared exactly, case included, and the earliest pair wins.
        if (pair.first == inName)
            return pair.second;
    }
    return std::string();
}
