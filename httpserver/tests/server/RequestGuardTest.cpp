/*
 * Checks, table by table, the request-screening predicates of RequestGuard. They cover which Host
 * values name this machine and port, and which method and Content-Type pairs a page with an Origin
 * may send. They also cover which Origin, Sec-Fetch-* and Sec-Purpose combinations mark a browser
 * request without Origin, a browser load, or a prerendered page's fetch. The three parameterized
 * suites share FetchCase, whose refused flag is the expected return of the predicate that suite
 * calls, and FetchCaseName turns each case's name into its test name. The predicates take only the
 * strings and field maps given, so no server runs.
 */
#include "httpserver/server/RequestGuard.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

TEST(RequestGuard, HostMustNameThisMachineAndPort)
{
    struct Case {
        const char* host;
        bool allowed;
    };
    const Case cases[] = {
        {"127.0.0.1:55150", true},          {"localhost:55150", true},
        {"LocalHost:55150", true},          {"[::1]:55150", true},
        {"127.0.0.1:55151", false},         {"localhost", false},
        {"evil.example:55150", false},      {"127.0.0.1.evil.example:55150", false},
        {"localhost:55150\r\nX: y", false}, {"", false},
    };
    for (const Case& c : cases) {
        const std::string host = c.host;
        // IsAllowedHost takes a pointer so that a missing field can differ from an empty one; the
        // copy into a std::string gives the pointer something to point at.
        EXPECT_EQ(IsAllowedHost(&host, 55150), c.allowed) << c.host;
    }
    // A null pointer is a request with no Host field at all: the test expects it to pass, while
    // the empty Host in the table above is refused.
    EXPECT_TRUE(IsAllowedHost(nullptr, 55150));
}

TEST(RequestGuard, PagesMustSendJsonBodies)
{
    struct Case {
        const char* origin;  // null: no Origin field
        const char* method;
        bool hasBody;
        const char* contentType;  // null: no Content-Type field
        bool allowed;
    };
    // Rules the table pins: with an Origin, a request with a body passes in these cases only as
    // application/json, matched in any letter case and with parameters and surrounding spaces
    // ignored, so application/jsonp fails. A body-less POST still needs that type, while body-less
    // GET and DELETE pass without one. Without an Origin every case passes, whatever the type.
    const Case cases[] = {
        {"http://page.test", "POST", true, "application/json", true},
        {"http://page.test", "POST", true, "Application/JSON; charset=utf-8", true},
        {"http://page.test", "PUT", true, " application/json ;charset=UTF-8", true},
        {"http://page.test", "POST", true, "text/plain;charset=UTF-8", false},
        {"http://page.test", "POST", true, "application/x-www-form-urlencoded", false},
        {"http://page.test", "POST", true, "multipart/form-data; boundary=x", false},
        {"http://page.test", "POST", true, "application/jsonp", false},
        {"http://page.test", "POST", true, nullptr, false},
        // A body-less POST is a request a page may send without asking first, too.
        {"http://page.test", "POST", false, nullptr, false},
        {"http://page.test", "POST", false, "application/json", true},
        {"http://page.test", "GET", false, nullptr, true},
        {"http://page.test", "DELETE", false, nullptr, true},
        {"http://page.test", "DELETE", true, "text/plain", false},
        {nullptr, "POST", true, "text/plain", true},
        {nullptr, "POST", false, nullptr, true},
    };
    for (const Case& c : cases) {
        // Each table null becomes a null pointer in the call below, and each present value an
        // empty-or-filled string, so the predicate sees a missing field as missing.
        const std::string origin = c.origin ? c.origin : "";
        const std::string type = c.contentType ? c.contentType : "";
        EXPECT_EQ(IsAllowedContentType(c.origin ? &origin : nullptr, c.method, c.hasBody,
                                       c.contentType ? &type : nullptr),
                  c.allowed)
            << (c.origin ? "page " : "script ") << c.method << (c.hasBody ? " with body " : " ")
            << (c.contentType ? c.contentType : "(no type)");
    }
}

namespace {

// A header set with the result expected from the suite's predicate; in RequestGuardLoads and
// RequestGuardPrerender a true refused means the predicate recognised the request, not that
// something was rejected.
struct FetchCase {
    const char* name;
    SimpleWeb::HeaderMap fields;
    bool refused;
};

// Found by argument-dependent lookup, so gtest prints a failing parameter as its name instead of
// dumping the header map.
void PrintTo(const FetchCase& fetch, std::ostream* out)
{
    *out << fetch.name;
}

// gtest requires parameter names of letters, digits and underscores only, which each case name
// here keeps.
std::string FetchCaseName(const ::testing::TestParamInfo<FetchCase>& info)
{
    return info.param.name;
}

class RequestGuardPages : public ::testing::TestWithParam<FetchCase> {};

// What a browser sends for an image, a frame, a link, a typed address or a prefetch carries no Origin,
// only the "Sec-Fetch-*" fields or "Sec-Purpose"; a local program sends none of them, or the mode of
// its fetch alone.
TEST_P(RequestGuardPages, BrowserRequestsWithoutOriginAreRefused)
{
    // Expected results: without Origin, any Sec-Fetch-Site, any Sec-Purpose, a destination other
    // than empty or a mode other than cors marks a browser. Cors mode alone, or with destination
    // empty, passes; unrelated Sec- fields count for nothing. A repeated field counts if any of
    // its values would. Any Origin makes the answer false. Names and values match in any letter
    // case.
    EXPECT_EQ(IsBrowserRequestWithoutOrigin(GetParam().fields), GetParam().refused);
}

// The field map keeps repeated names, so a case may list the same field twice, as
// CorsModeBesideANavigation does.
INSTANTIATE_TEST_SUITE_P(
    Fields, RequestGuardPages,
    ::testing::Values(
        FetchCase{"LocalProgram", {{"Accept", "*/*"}}, false},
        FetchCase{
            "ImageOfAnotherSite",
            {{"Sec-Fetch-Site", "cross-site"}, {"Sec-Fetch-Mode", "no-cors"}, {"Sec-Fetch-Dest", "image"}},
            true},
        FetchCase{
            "FrameOfTheSameSite",
            {{"Sec-Fetch-Site", "same-site"}, {"Sec-Fetch-Mode", "navigate"}, {"Sec-Fetch-Dest", "iframe"}},
            true},
        FetchCase{
            "ScriptOfAnotherProgramOnThisPort",
            {{"Sec-Fetch-Site", "same-origin"}, {"Sec-Fetch-Mode", "no-cors"}, {"Sec-Fetch-Dest", "script"}},
            true},
        // A typed address looks like a link that another site redirected here.
        FetchCase{"TypedAddressOrRedirectedLink",
                  {{"Sec-Fetch-Site", "none"},
                   {"Sec-Fetch-Mode", "navigate"},
                   {"Sec-Fetch-Dest", "document"},
                   {"Sec-Fetch-User", "?1"}},
                  true},
        FetchCase{"TypedAddressInOtherCase", {{"sec-fetch-site", "None"}}, true},
        FetchCase{"SpeculationRulesPrefetch",
                  {{"Sec-Purpose", "prefetch"},
                   {"Sec-Fetch-Site", "none"},
                   {"Sec-Fetch-Mode", "navigate"},
                   {"Sec-Fetch-Dest", "document"}},
                  true},
        FetchCase{"PurposeAlone", {{"sec-purpose", "prefetch;prerender"}}, true},
        FetchCase{"ModeWithoutSite", {{"Sec-Fetch-Mode", "navigate"}}, true},
        FetchCase{"DestinationAlone", {{"SEC-FETCH-DEST", "image"}}, true},
        FetchCase{"OtherSecFieldsOnly", {{"Sec-CH-UA-Platform", "\"Linux\""}}, false},
        // Node.js's fetch (undici) is a local program: it sends the fetch's mode, nothing else of it.
        FetchCase{
            "NodeFetch",
            {{"accept", "*/*"}, {"accept-language", "*"}, {"sec-fetch-mode", "cors"}, {"user-agent", "node"}},
            false},
        FetchCase{
            "CorsModeWithEmptyDestination", {{"Sec-Fetch-Mode", "cors"}, {"Sec-Fetch-Dest", "empty"}}, false},
        // A browser's fetch always names its site, also one of the same origin, which sends no Origin.
        FetchCase{
            "BrowserFetchOfTheSameOrigin",
            {{"Sec-Fetch-Site", "same-origin"}, {"Sec-Fetch-Mode", "cors"}, {"Sec-Fetch-Dest", "empty"}},
            true},
        FetchCase{"NoCorsModeAlone", {{"Sec-Fetch-Mode", "no-cors"}}, true},
        FetchCase{"CorsModeForAnImage", {{"Sec-Fetch-Mode", "cors"}, {"Sec-Fetch-Dest", "image"}}, true},
        FetchCase{
            "CorsModeBesideANavigation", {{"Sec-Fetch-Mode", "cors"}, {"Sec-Fetch-Mode", "navigate"}}, true},
        // With Origin the page names itself: the origin policy decides.
        FetchCase{
            "FetchOfAnotherSite",
            {{"Origin", "http://page.test"}, {"Sec-Fetch-Site", "cross-site"}, {"Sec-Fetch-Mode", "cors"}},
            false},
        FetchCase{
            "PrefetchNamingItsPage", {{"Origin", "http://page.test"}, {"Sec-Purpose", "prefetch"}}, false}),
    FetchCaseName);

class RequestGuardLoads : public ::testing::TestWithParam<FetchCase> {};

// What a browser loads for a page, an image or a prefetch, runs no route even when it names its page;
// the page's own fetch and XMLHttpRequest (from a window or a worker) are "empty" and pass.
TEST_P(RequestGuardLoads, BrowserLoadsAreTold)
{
    // Expected results: a request is a load when Sec-Purpose is present or any Sec-Fetch-Dest
    // value is other than empty, with or without Origin. A page's own fetch passes, including a
    // no-cors one whose destination is empty.
    EXPECT_EQ(IsBrowserLoad(GetParam().fields), GetParam().refused);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, RequestGuardLoads,
    ::testing::Values(
        FetchCase{"LocalProgram", {{"Accept", "*/*"}}, false},
        FetchCase{"PageFetch",
                  {{"Origin", "http://page.test"},
                   {"Sec-Fetch-Site", "cross-site"},
                   {"Sec-Fetch-Mode", "cors"},
                   {"Sec-Fetch-Dest", "empty"}},
                  false},
        FetchCase{
            "NoCorsBeacon",
            {{"Origin", "http://page.test"}, {"Sec-Fetch-Mode", "no-cors"}, {"Sec-Fetch-Dest", "empty"}},
            false},
        FetchCase{"LinkPrefetchWithOrigin",
                  {{"Origin", "http://page.test"},
                   {"Sec-Purpose", "prefetch"},
                   {"Sec-Fetch-Mode", "cors"},
                   {"Sec-Fetch-Dest", "empty"}},
                  true},
        FetchCase{"CrossOriginImage",
                  {{"Origin", "http://page.test"}, {"Sec-Fetch-Mode", "cors"}, {"Sec-Fetch-Dest", "image"}},
                  true},
        FetchCase{"ModuleScript", {{"Origin", "http://page.test"}, {"sec-fetch-dest", "Script"}}, true},
        FetchCase{"FontInOtherCase", {{"SEC-FETCH-DEST", "font"}}, true},
        FetchCase{"EmptyBesideAStyleSheet", {{"Sec-Fetch-Dest", "empty"}, {"Sec-Fetch-Dest", "style"}}, true},
        FetchCase{"PurposeWithoutDestination", {{"sec-purpose", "prefetch"}}, true}),
    FetchCaseName);

class RequestGuardPrerender : public ::testing::TestWithParam<FetchCase> {};

// A page that Chromium prerenders fetches as any page does, marked "Sec-Purpose: prefetch;prerender";
// a link prefetch, loads and requests without the page's Origin are no such fetch.
TEST_P(RequestGuardPrerender, PrerenderedPagesFetchesAreTold)
{
    // Expected results: only a request that has Origin, cors mode and a single empty destination
    // counts. Its Sec-Purpose must also hold both the prefetch and prerender tokens, in any letter
    // case and spacing; prerender alone is not enough. Dropping or changing any one of these makes
    // it an ordinary request.
    EXPECT_EQ(IsPrerenderedPageFetch(GetParam().fields), GetParam().refused);
}

// The fields of a prerendered page's fetch; each case below changes, drops or adds one field of
// it.
const SimpleWeb::HeaderMap kPrerenderedFetch = {{"Origin", "https://tws.test"},
                                                {"Sec-Purpose", "prefetch;prerender"},
                                                {"Sec-Fetch-Site", "cross-site"},
                                                {"Sec-Fetch-Mode", "cors"},
                                                {"Sec-Fetch-Dest", "empty"}};

// Takes the map by value and returns the changed copy, so kPrerenderedFetch itself never changes.
SimpleWeb::HeaderMap With(SimpleWeb::HeaderMap fields, const std::string& name, const std::string& value)
{
    // Removes every field stored under that name, so the result holds at most one of it.
    fields.erase(name);
    // An empty value only removes the field; that is how the cases drop Origin or Sec-Fetch-Dest.
    if (!value.empty())
        fields.emplace(name, value);
    return fields;
}

INSTANTIATE_TEST_SUITE_P(
    Fields, RequestGuardPrerender,
    ::testing::Values(
        FetchCase{"PrerenderedPageFetch", kPrerenderedFetch, true},
        FetchCase{"PurposeInOtherCaseAndSpacing",
                  With(kPrerenderedFetch, "Sec-Purpose", "Prefetch; PRERENDER"), true},
        FetchCase{"LinkPrefetch", With(kPrerenderedFetch, "Sec-Purpose", "prefetch"), false},
        FetchCase{"PrerenderAsTheTokenItself", With(kPrerenderedFetch, "Sec-Purpose", "prerender"), false},
        FetchCase{"WithoutOrigin", With(kPrerenderedFetch, "Origin", ""), false},
        FetchCase{"Navigation", With(kPrerenderedFetch, "Sec-Fetch-Mode", "navigate"), false},
        FetchCase{"Image", With(kPrerenderedFetch, "Sec-Fetch-Dest", "image"), false},
        FetchCase{"WithoutDestination", With(kPrerenderedFetch, "Sec-Fetch-Dest", ""), false},
        FetchCase{"EmptyBesideAnImage",
                  [] {
                      // With would replace the destination, so a second Sec-Fetch-Dest is added by
                      // hand to keep empty and image side by side.
                      SimpleWeb::HeaderMap fields = kPrerenderedFetch;
                      fields.emplace("Sec-Fetch-Dest", "image");
                      return fields;
                  }(),
                  false},
        FetchCase{"PageFetchNotPrerendered", With(kPrerenderedFetch, "Sec-Purpose", ""), false}),
    FetchCaseName);

}  // namespace

TEST(RequestGuard, OneOriginAtMost)
{
    // No Origin and one Origin both pass.
    EXPECT_FALSE(HasRepeatedOrigin({}));
    EXPECT_FALSE(HasRepeatedOrigin({{"Origin", "http://page.test"}}));
    // Names compare without regard to letter case: Origin and origin count as a repeat, even with
    // the same value.
    EXPECT_TRUE(HasRepeatedOrigin({{"Origin", "http://page.test"}, {"origin", "http://page.test"}}));
}
