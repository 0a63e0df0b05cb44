// Token responses, redirect queries and log masking of the OAuth 2 client.
#include "network/GNErrorIDs.h"
#include "network/GNException.h"
#include "network/ipworks/GNOAuth2SecretMasking.h"
#include "network/ipworks/GNOAuth2Texts.h"
#include "network/tests/NetworkTestText.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string>

namespace {

// kNow is a time in microseconds: every expected expiry below is kNow plus a lifetime in seconds
// times 1000000.
constexpr int64 kNow = 1700000000000000;

// One token-response case. When error is not 0, the parse must throw a GNException with that ID,
// and the remaining fields are not used.
struct TokenCase {
    std::string label;
    std::string body;
    int32 error;  // 0: parses
    // lifetimeSeconds is the expected expiry minus kNow, in seconds. 315360000 (3650 days) is what
    // the cases expect when the response gives no usable lifetime and no new refresh token.
    int64 lifetimeSeconds;
    std::string refreshToken;
    std::string scope;
};

// These cases show the parse rules. token_type is matched without regard to case and only as the
// whole word "bearer", and a missing type is accepted. Without a lifetime, a new refresh_token
// gives 3600 seconds. A text "expires_in" is passed over in favour of a numeric "expires". A
// negative or fractional number is not used. An array "scope" falls back to "scopes". A
// refresh_token or scope that is absent keeps the value passed in.
const TokenCase kTokenCases[] = {
    {"LowerCaseBearer", R"({"access_token":"a","token_type":"bearer","expires_in":3600})", 0, 3600, "old",
     "asked"},
    {"TypeMissing", R"({"access_token":"a","expires_in":60})", 0, 60, "old", "asked"},
    {"TypeMac", R"({"access_token":"a","token_type":"mac"})", GNErrorID::kOAuthInvalidData, 0, "", ""},
    {"TypeLongerThanBearer", R"({"access_token":"a","token_type":"Bearer-Extended"})",
     GNErrorID::kOAuthInvalidData, 0, "", ""},
    {"TypeBearerX", R"({"access_token":"a","token_type":"bearerX"})", GNErrorID::kOAuthInvalidData, 0, "",
     ""},
    {"TypeInCapitals", R"({"access_token":"a","token_type":"BEARER"})", 0, 315360000, "old", "asked"},
    {"EmptyAccessToken", R"({"access_token":"","token_type":"Bearer"})", GNErrorID::kOAuthInvalidData, 0, "",
     ""},
    {"NoExpiryWithRefreshToken", R"({"access_token":"a","refresh_token":"new"})", 0, 3600, "new", "asked"},
    {"NoExpiryNoRefreshToken", R"({"access_token":"a"})", 0, 315360000, "old", "asked"},
    {"ExpiresInAsTextPassedOver", R"({"access_token":"a","expires_in":"3600","expires":7200})", 0, 7200,
     "old", "asked"},
    {"NegativeAndFractionPassedOver", R"({"access_token":"a","expires_in":-5,"expires":1.5})", 0, 315360000,
     "old", "asked"},
    {"RefreshTokenNotAString", R"({"access_token":"a","refresh_token":5})", GNErrorID::kOAuthInvalidData, 0,
     "", ""},
    {"ScopesWhenScopeIsNotAString", R"({"access_token":"a","scope":["x"],"scopes":"y z"})", 0, 315360000,
     "old", "y z"},
    {"ScopeFromResponse", R"({"access_token":"a","scope":"s"})", 0, 315360000, "old", "s"},
    {"NotJSON", "access_token=a", GNErrorID::kOAuthInvalidData, 0, "", ""},
    {"NoAccessToken", R"({"token_type":"bearer"})", GNErrorID::kOAuthInvalidData, 0, "", ""},
    {"AccessTokenNotAString", R"({"access_token":7})", GNErrorID::kOAuthInvalidData, 0, "", ""},
    {"NotAnObject", R"(["access_token"])", GNErrorID::kOAuthInvalidData, 0, "", ""},
    {"CommentsRefused", "{/* c */\"access_token\":\"a\"}", GNErrorID::kOAuthInvalidData, 0, "", ""},
};

class TokenResponse : public ::testing::TestWithParam<TokenCase> {};

TEST_P(TokenResponse, GivesTheRecordOrInvalidData)
{
    const TokenCase& c = GetParam();
    const GBuffer body(c.body.data(), static_cast<int32>(c.body.size()));
    // FAIL() returns from the test body, so the return below is reached only from the catch
    // branch.
    if (c.error != 0) {
        try {
            GNParseOAuth2TokenResponse(body, kNow, GString("old"), GString("asked"));
            FAIL() << "no exception";
        } catch (const GNException& e) {
            EXPECT_EQ(e.GetID(), c.error);
        }
        return;
    }
    // "old" and "asked" are the refresh token and scope the record keeps when the response does
    // not give its own.
    const GNOAuth2Token token = GNParseOAuth2TokenResponse(body, kNow, GString("old"), GString("asked"));
    EXPECT_EQ(Utf8(token.accessToken), "a");
    // Every accepted case must come out spelled "Bearer", whatever spelling or absence the
    // response had.
    EXPECT_EQ(Utf8(token.tokenType), "Bearer");
    // Worked example for LowerCaseBearer: 1700000000000000 + 3600 * 1000000 = 1700003600000000.
    EXPECT_EQ(token.expiry, kNow + c.lifetimeSeconds * 1000000);
    EXPECT_EQ(Utf8(token.refreshToken), c.refreshToken);
    EXPECT_EQ(Utf8(token.scope), c.scope);
}

// The name generator turns each label into the test's name, so labels must be unique and made only
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, TokenResponse, ::testing::ValuesIn(kTokenCases),
                         [](const ::testing::TestParamInfo<TokenCase>& info) { return info.param.label; });

// Lifetimes beyond the latest time a token record can hold end at that time.
struct ExpiryCase {
    std::string label;
    std::string expiresIn;
    int64 expiry;
};

constexpr int64 kLatest = std::numeric_limits<int64>::max();
// (9223372036854775807 - 1700000000000000) / 1000000 truncates to 9221672036854. Adding that many
// seconds to kNow gives 9223372036854000000, which still fits. One more second would pass the
// int64 maximum.
constexpr int64 kLongestLifetime = (kLatest - kNow) / 1000000;

// From OneSecondLonger on, the expiry must stop at kLatest instead of wrapping negative. This
// holds even for numbers beyond int64 and beyond uint64.
const ExpiryCase kExpiryCases[] = {
    {"Hour", "3600", kNow + 3600LL * 1000000},
    {"LongestThatFits", std::to_string(kLongestLifetime), kNow + kLongestLifetime * 1000000},
    {"OneSecondLonger", std::to_string(kLongestLifetime + 1), kLatest},
    {"TenTrillionSeconds", "10000000000000", kLatest},
    {"LargestSignedNumber", "9223372036854775807", kLatest},
    {"LargestUnsignedNumber", "18446744073709551615", kLatest},
};

class TokenExpiry : public ::testing::TestWithParam<ExpiryCase> {};

TEST_P(TokenExpiry, NeverWrapsAround)
{
    // The lifetime text is spliced in without quotes, so it reaches the parser as a JSON number.
    // Empty fallbacks are given because only the expiry is checked.
    const std::string body = R"({"access_token":"a","expires_in":)" + GetParam().expiresIn + "}";
    const GBuffer bytes(body.data(), static_cast<int32>(body.size()));
    EXPECT_EQ(GNParseOAuth2TokenResponse(bytes, kNow, GString(), GString()).expiry, GetParam().expiry);
}

INSTANTIATE_TEST_SUITE_P(Cases, TokenExpiry, ::testing::ValuesIn(kExpiryCases),
                         [](const ::testing::TestParamInfo<ExpiryCase>& info) { return info.param.label; });

TEST(OAuth2Query, SplitsDecodesAndKeepsEveryValue)
{
    // Splitting at '&' gives six pieces. The expected five pairs show that the empty piece before
    // the first '&' is dropped, while both "code" pieces are kept.
    const auto pairs = GNSplitOAuth2Query("&code=a%2Bb+c&flag&x=1=2&code=second&bad=%zz%4");
    ASSERT_EQ(pairs.size(), 5u);
    // %2B decodes to '+' and '+' to a blank. Of the two "code" values, the first is returned.
    EXPECT_EQ(GNFirstOAuth2QueryValue(pairs, "code"), "a+b c");
    // A name without '=' has an empty value. That value looks the same as the missing name below.
    EXPECT_EQ(GNFirstOAuth2QueryValue(pairs, "flag"), "");
    // Only the first '=' separates the name from the value.
    EXPECT_EQ(GNFirstOAuth2QueryValue(pairs, "x"), "1=2");
    // Malformed escapes, "%zz" and the cut-off "%4", are left as they stand.
    EXPECT_EQ(GNFirstOAuth2QueryValue(pairs, "bad"), "%zz%4");
    EXPECT_EQ(GNFirstOAuth2QueryValue(pairs, "missing"), "");
}

struct MaskCase {
    std::string label;
    std::string message;
    std::string masked;
};

// These cases show the rules. A secret name, with blanks or tabs around the '=', has its value
// replaced up to '&' or the line end. An Authorization or Cookie header, in any case, is masked up
// to the line end. A JSON string value is masked across its escapes. Non-string values and strings
// without a closing quote are left alone. An empty value still receives the mark, and a value that
// already is the mark is not doubled.
const MaskCase kMaskCases[] = {
    {"FormParameter", "client_secret=abc123&x=1", "client_secret=<REDACTED>&x=1"},
    {"QueryCode", "GET /?code=xyz&state=s1", "GET /?code=<REDACTED>&state=s1"},
    {"FormBodyLine", "POST http://h/token\r\ngrant_type=refresh_token&refresh_token=r1",
     "POST http://h/token\r\ngrant_type=refresh_token&refresh_token=<REDACTED>"},
    {"AuthorizationHeader", "Authorization: Bearer abc.def\r\nAccept: x",
     "Authorization: <REDACTED>\r\nAccept: x"},
    {"CookieHeaderAnyCase", "set-cookie: id=1; Path=/", "set-cookie: <REDACTED>"},
    {"JsonMember", R"({"refresh_token": "r\"1", "token_type":"bearer"})",
     R"({"refresh_token": "<REDACTED>", "token_type":"bearer"})"},
    {"JsonAccessToken", R"({"ACCESS_TOKEN":"t"})", R"({"ACCESS_TOKEN":"<REDACTED>"})"},
    {"NothingSecret", "state=abc&scope=read", "state=abc&scope=read"},
    {"BlanksAroundTheEquals", "client_secret = abc&x=1", "client_secret = <REDACTED>&x=1"},
    {"TabsAroundTheEquals", "client_secret\t=\tabc", "client_secret\t=\t<REDACTED>"},
    {"BlanksInTheValue", "refresh_token=r 1 x&scope=read", "refresh_token=<REDACTED>&scope=read"},
    {"ValueEndsAtTheLineEnd", "code=xyz\r\nAccept: x", "code=<REDACTED>\r\nAccept: x"},
    {"BlankBeforeTheHeaderColon", "Authorization : Bearer abc", "Authorization : <REDACTED>"},
    {"ValueSpellsTheMark", R"({"access_token":"REDACTED"})", R"({"access_token":"<REDACTED>"})"},
    {"ValueIsAPieceOfTheMark", "client_secret=ACTED&x=1", "client_secret=<REDACTED>&x=1"},
    {"ValueIsTheMark", "code=<REDACTED>&x=1", "code=<REDACTED>&x=1"},
    {"EmptyValue", "code=&state=1", "code=<REDACTED>&state=1"},
    {"ParametersOnTwoLines", "code=a\r\nclient_secret=b", "code=<REDACTED>\r\nclient_secret=<REDACTED>"},
    {"JsonValueNotAString", R"({"code": 5, "id_token" : "t"})", R"({"code": 5, "id_token" : "<REDACTED>"})"},
    {"JsonValueWithoutItsEnd", R"({"access_token":"abc)", R"({"access_token":"abc)"},
    {"JsonEscapeAtTheEnd", R"({"id_token":"a\")", R"({"id_token":"a\")"},
    {"JsonEscapeBeforeALineEnd", "{\"code\":\"a\\\nb\"}", "{\"code\":\"a\\\nb\"}"},
    {"SetCookieBeforeCookie", "Set-Cookie:a=1", "Set-Cookie:<REDACTED>"},
};

// gtest finds this printer by argument-dependent lookup, so a failing case is printed as its
// label.
void PrintTo(const MaskCase& inCase, std::ostream* outStream)
{
    *outStream << inCase.label;
}

class SecretMasking : public ::testing::TestWithParam<MaskCase> {};

TEST_P(SecretMasking, ReplacesOnlyTheValues)
{
    EXPECT_EQ(GNMaskOAuth2Secrets(GetParam().message), GetParam().masked);
}

INSTANTIATE_TEST_SUITE_P(Cases, SecretMasking, ::testing::ValuesIn(kMaskCases),
                         [](const ::testing::TestParamInfo<MaskCase>& info) { return info.param.label; });

// Long texts in each form end in time and on the thread's stack: 100,000 characters of a value,
// of a value without its end, of escapes, of names and of blanks.
std::string Repeated(const std::string& inPiece, std::size_t inTimes)
{
    // Appends inPiece inTimes times; for example, 50000 copies of the two characters \" make
    // 100,000 characters.
    std::string text;
    for (std::size_t i = 0; i < inTimes; ++i)
        text += inPiece;
    return text;
}

const std::string kLong(100000, 'a');
const std::string kBlanks(100000, ' ');

// FormValueOfBlanks expects the blanks after '=' to be kept as separators, with the mark placed
// after them. ManyJsonMembers is 9091 members of 11 characters. HeaderNames is 16667 copies of
// "Cookie" with no colon, so nothing is masked.
const MaskCase kLongMaskCases[] = {
    {"JsonValue", R"({"access_token":")" + kLong + R"("})", R"({"access_token":"<REDACTED>"})"},
    {"JsonValueOfEscapes", R"({"refresh_token":")" + Repeated(R"(\")", 50000) + R"("})",
     R"({"refresh_token":"<REDACTED>"})"},
    {"JsonValueWithoutItsEnd", R"({"access_token":")" + kLong, R"({"access_token":")" + kLong},
    {"JsonName", "\"" + kLong + "_token\":\"t\"", "\"" + kLong + "_token\":\"<REDACTED>\""},
    {"ManyJsonMembers", Repeated(R"("code":"x",)", 9091), Repeated(R"("code":"<REDACTED>",)", 9091)},
    {"Quotes", std::string(100000, '"'), std::string(100000, '"')},
    {"FormValue", "refresh_token=" + kLong + "&x=1", "refresh_token=<REDACTED>&x=1"},
    {"FormValueOfBlanks", "code=" + kBlanks, "code=" + kBlanks + "<REDACTED>"},
    {"FormName", kLong + "code=x", kLong + "code=<REDACTED>"},
    {"BlanksBeforeTheEquals", "client_secret" + kBlanks + "=s", "client_secret" + kBlanks + "=<REDACTED>"},
    {"HeaderValue", "Authorization: Bearer " + kLong + "\r\nAccept: x",
     "Authorization: <REDACTED>\r\nAccept: x"},
    {"HeaderNames", Repeated("Cookie", 16667), Repeated("Cookie", 16667)},
};

class LongSecretMasking : public ::testing::TestWithParam<MaskCase> {};

TEST_P(LongSecretMasking, EndsAndReplacesOnlyTheValues)
{
    // EXPECT_TRUE on == instead of EXPECT_EQ keeps a failure from printing the 100,000-character
    // texts.
    EXPECT_TRUE(GNMaskOAuth2Secrets(GetParam().message) == GetParam().masked);
}

INSTANTIATE_TEST_SUITE_P(Cases, LongSecretMasking, ::testing::ValuesIn(kLongMaskCases),
                         [](const ::testing::TestParamInfo<MaskCase>& info) { return info.param.label; });

}  // namespace
