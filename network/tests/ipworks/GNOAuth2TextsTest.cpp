// Token responses, redirect queries and log masking of the OAuth 2 client.
#include "network/GNErrorIDs.h"
#include "network/GNException.h"
#include "network/ipworks/GNOAuth2Texts.h"
#include "network/tests/NetworkTestText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int64 kNow = 1700000000000000;

struct TokenCase {
    std::string label;
    std::string body;
    int32 error;  // 0: parses
    int64 lifetimeSeconds;
    std::string refreshToken;
    std::string scope;
};

const TokenCase kTokenCases[] = {
    {"LowerCaseBearer", R"({"access_token":"a","token_type":"bearer","expires_in":3600})", 0, 3600, "old",
     "asked"},
    {"TypeMissing", R"({"access_token":"a","expires_in":60})", 0, 60, "old", "asked"},
    {"TypeMac", R"({"access_token":"a","token_type":"mac"})", GNErrorID::kOAuthInvalidData, 0, "", ""},
    {"TypeLongerThanBearer", R"({"access_token":"a","token_type":"Bearer-Extended"})", 0, 315360000, "old",
     "asked"},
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
    if (c.error != 0) {
        try {
            GNParseOAuth2TokenResponse(body, kNow, GString("old"), GString("asked"));
            FAIL() << "no exception";
        } catch (const GNException& e) {
            EXPECT_EQ(e.GetID(), c.error);
        }
        return;
    }
    const GNOAuth2Token token = GNParseOAuth2TokenResponse(body, kNow, GString("old"), GString("asked"));
    EXPECT_EQ(Utf8(token.accessToken), "a");
    EXPECT_EQ(Utf8(token.tokenType), "Bearer");
    EXPECT_EQ(token.expiry, kNow + c.lifetimeSeconds * 1000000);
    EXPECT_EQ(Utf8(token.refreshToken), c.refreshToken);
    EXPECT_EQ(Utf8(token.scope), c.scope);
}

INSTANTIATE_TEST_SUITE_P(Cases, TokenResponse, ::testing::ValuesIn(kTokenCases),
                         [](const ::testing::TestParamInfo<TokenCase>& info) { return info.param.label; });

TEST(OAuth2Query, SplitsDecodesAndKeepsEveryValue)
{
    const auto pairs = GNSplitOAuth2Query("&code=a%2Bb+c&flag&x=1=2&code=second&bad=%zz%4");
    ASSERT_EQ(pairs.size(), 5u);
    EXPECT_EQ(GNFirstOAuth2QueryValue(pairs, "code"), "a+b c");
    EXPECT_EQ(GNFirstOAuth2QueryValue(pairs, "flag"), "");
    EXPECT_EQ(GNFirstOAuth2QueryValue(pairs, "x"), "1=2");
    EXPECT_EQ(GNFirstOAuth2QueryValue(pairs, "bad"), "%zz%4");
    EXPECT_EQ(GNFirstOAuth2QueryValue(pairs, "missing"), "");
}

struct MaskCase {
    std::string label;
    std::string message;
    std::string masked;
};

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
};

class SecretMasking : public ::testing::TestWithParam<MaskCase> {};

TEST_P(SecretMasking, ReplacesOnlyTheValues)
{
    EXPECT_EQ(GNMaskOAuth2Secrets(GetParam().message), GetParam().masked);
}

INSTANTIATE_TEST_SUITE_P(Cases, SecretMasking, ::testing::ValuesIn(kMaskCases),
                         [](const ::testing::TestParamInfo<MaskCase>& info) { return info.param.label; });

}  // namespace
