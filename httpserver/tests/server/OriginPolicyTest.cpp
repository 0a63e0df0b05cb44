/*
 * Tests OriginPolicy, which decides whether a request origin is admitted. It draws on a list of
 * allowed origins, an allow-any switch, origins added later with Allow and origins refused with a
 * reason through Refuse. Judge returns a verdict and Admits a yes or no. The callback given at
 * construction is told of an origin judged not allowed yet, but not of origins refused for good or
 * judged after StopAsking. OriginRefusal turns a verdict, and whether a settings list could not be
 * read, into the refusal text.
 */
#include "httpserver/server/OriginPolicy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct OriginCase {
    const char* name;
    std::vector<std::string> allowed;
    bool allowAny;
    const char* origin;
    bool admitted;
};

// Names each instance after its case, so a failure shows a name such as NotListed rather than an
// index.
std::string origin_case_name(const ::testing::TestParamInfo<OriginCase>& info)
{
    return info.param.name;
}

class OriginPolicyTest : public ::testing::TestWithParam<OriginCase> {};

// The owner hears of every refused origin, and only of those.
TEST_P(OriginPolicyTest, AdmitsAllowedOriginsAndReportsTheOthers)
{
    const OriginCase& c = GetParam();
    std::vector<std::string> reported;
    OriginPolicy policy(c.allowed, c.allowAny,
                        [&reported](const std::string& origin) { reported.push_back(origin); });
    EXPECT_EQ(policy.Admits(c.origin), c.admitted);
    // An admitted origin leaves the callback silent; a refused one is reported exactly once, with
    // the origin as given.
    EXPECT_EQ(reported, c.admitted ? std::vector<std::string>() : std::vector<std::string>{c.origin});
}

const std::vector<std::string> kPages = {"http://localhost:3000", "https://tws.example"};

// Listed origins are compared with scheme, host and port: another port on a listed host is
// refused, while letter case in the scheme and host is ignored.
INSTANTIATE_TEST_SUITE_P(
    Origins, OriginPolicyTest,
    ::testing::Values(OriginCase{"Listed", kPages, false, "https://tws.example", true},
                      OriginCase{"ListedInOtherCase", kPages, false, "HTTPS://TWS.example", true},
                      OriginCase{"NotListed", kPages, false, "https://evil.example", false},
                      OriginCase{"OtherPortOfAListedHost", kPages, false, "http://localhost:3001", false},
                      OriginCase{"EmptyListAdmitsNone", {}, false, "http://localhost:3000", false},
                      OriginCase{"AnyOrigin", {}, true, "https://evil.example", true}),
    origin_case_name);

TEST(OriginPolicy, AllowedLaterIsAdmittedFromThenOn)
{
    OriginPolicy policy({}, false);
    EXPECT_FALSE(policy.Admits("https://tws.example"));
    policy.Allow("https://tws.example");
    EXPECT_TRUE(policy.Admits("https://tws.example"));
    EXPECT_FALSE(policy.Admits("https://evil.example"));
}

// An origin refused for good keeps its reason, which its refusal text names, and its owner is not
// told of it again; allowing it later admits it.
TEST(OriginPolicy, RefusedForGoodKeepsItsReasonAndIsNotReportedAgain)
{
    std::vector<std::string> reported;
    OriginPolicy policy({}, false, [&reported](const std::string& origin) { reported.push_back(origin); });
    // Judged before any refusal, the origin is not allowed yet and is reported; this is the only
    // report the test sees.
    EXPECT_EQ(policy.Judge("https://denied.example"), OriginPolicy::Verdict::kNotAllowedYet);
    policy.Refuse("https://denied.example", OriginPolicy::Verdict::kDenied);
    policy.Refuse("https://unasked.example", OriginPolicy::Verdict::kNotAsked);
    // The stored reason is found whatever the letter case, and judging it again returns that
    // reason without a report.
    EXPECT_EQ(policy.Judge("https://DENIED.example"), OriginPolicy::Verdict::kDenied);
    EXPECT_EQ(policy.Judge("https://unasked.example"), OriginPolicy::Verdict::kNotAsked);
    EXPECT_EQ(reported, std::vector<std::string>{"https://denied.example"});
    EXPECT_EQ(OriginRefusal(OriginPolicy::Verdict::kNotAllowedYet), "Forbidden origin");
    EXPECT_EQ(OriginRefusal(OriginPolicy::Verdict::kDenied), kOriginDeniedRefusal);
    EXPECT_EQ(OriginRefusal(OriginPolicy::Verdict::kNotAsked), kOriginNotAskedRefusal);
    // A settings file that may list the origin could not be read: the page is not sent to it.
    EXPECT_EQ(OriginRefusal(OriginPolicy::Verdict::kNotAsked, true), kOriginNotAskedListUnreadRefusal);
    // The unread-list flag changes only the not-asked text; a denied origin keeps the same
    // refusal.
    EXPECT_EQ(OriginRefusal(OriginPolicy::Verdict::kDenied, true), kOriginDeniedRefusal);
    EXPECT_FALSE(policy.IsAdmitted("https://denied.example"));
    // Allow overrides an earlier refusal for good.
    policy.Allow("https://denied.example");
    EXPECT_EQ(policy.Judge("https://denied.example"), OriginPolicy::Verdict::kAdmitted);
}

// Once nobody will be asked, every origin neither allowed nor refused is refused so, unreported.
TEST(OriginPolicy, AfterTheLastQuestionNewOriginsAreNotAsked)
{
    std::vector<std::string> reported;
    OriginPolicy policy({"https://tws.example"}, false,
                        [&reported](const std::string& origin) { reported.push_back(origin); });
    policy.Refuse("https://denied.example", OriginPolicy::Verdict::kDenied);
    policy.StopAsking();
    // After StopAsking, a new origin is refused as not asked and goes unreported, while earlier
    // refusals and listed origins keep their verdicts.
    EXPECT_EQ(policy.Judge("https://new.example"), OriginPolicy::Verdict::kNotAsked);
    EXPECT_EQ(policy.Judge("https://denied.example"), OriginPolicy::Verdict::kDenied);
    EXPECT_EQ(policy.Judge("https://tws.example"), OriginPolicy::Verdict::kAdmitted);
    EXPECT_EQ(reported, std::vector<std::string>());
}

}  // namespace
