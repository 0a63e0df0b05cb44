/*
 * Checks counted platform startup and shutdown, which install and remove the process-info,
 * system-info and encoding-factory singletons. A repeated start reuses the same instances, and
 * only the last matching shutdown removes them. Startup also raises the open-file soft limit to
 * the hard limit. The PlatformTexts tests check host, user and hardware-address texts against the
 * byte forms, and the first preferred language taken from the locale variables.
 */
#include "foundation/core/GString.h"
#include "foundation/core/PMacLanguages.h"
#include "foundation/core/PMacPlatformEncodingFactory.h"
#include "foundation/services/GProcessInfo.h"
#include "foundation/services/GSystemInfo.h"
#include "foundation/services/PMacPlatformStartup.h"
#include "foundation/services/PMacSystemAnswers.h"
#include "foundation/services/PMacSystemTexts.h"
#include "foundation/tests/services/LocaleEnvironment.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace {

// The test program installs its own encoding factory; each test puts one back.
class PlatformStartupTest : public ::testing::Test {
protected:
    // The last shutdown leaves no factory, so TearDown installs a new one for the tests that
    // follow.
    void TearDown() override
    {
        if (!GPlatformEncodingFactory::GetFactory())
            GPlatformEncodingFactory::SetFactory(new PMacPlatformEncodingFactory);
    }
};

TEST_F(PlatformStartupTest, CountedStartInstallsAndLastEndRemovesTheServices)
{
    ASSERT_TRUE(PMacPlatformStartup());
    GProcessInfo* const processInfo = GProcessInfo::GetInstance();
    GSystemInfo* const systemInfo = GSystemInfo::GetInstance();
    GPlatformEncodingFactory* const factory = GPlatformEncodingFactory::GetFactory();
    ASSERT_NE(processInfo, nullptr);
    ASSERT_NE(systemInfo, nullptr);
    ASSERT_NE(factory, nullptr);
    ASSERT_TRUE(PMacPlatformStartup());
    // A second start keeps the same instances rather than making new ones.
    EXPECT_EQ(GProcessInfo::GetInstance(), processInfo);
    EXPECT_EQ(GPlatformEncodingFactory::GetFactory(), factory);
    PMacPlatformShutdown();
    // After the first of two shutdowns the services are still installed; only the second removes
    // all three.
    EXPECT_EQ(GSystemInfo::GetInstance(), systemInfo);
    PMacPlatformShutdown();
    EXPECT_EQ(GProcessInfo::GetInstance(), nullptr);
    EXPECT_EQ(GSystemInfo::GetInstance(), nullptr);
    EXPECT_EQ(GPlatformEncodingFactory::GetFactory(), nullptr);
    PMacPlatformShutdown();  // an extra end does not count below zero
    ASSERT_TRUE(PMacPlatformStartup());
    EXPECT_NE(GProcessInfo::GetInstance(), nullptr);
    PMacPlatformShutdown();
    EXPECT_EQ(GProcessInfo::GetInstance(), nullptr);
}

TEST_F(PlatformStartupTest, StartRaisesTheOpenFileLimit)
{
    rlimit limits{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limits), 0);
    const rlimit original = limits;
    // The check needs a finite hard limit with room above a soft limit of 32.
    if (limits.rlim_max == RLIM_INFINITY || limits.rlim_max < 64)
        GTEST_SKIP() << "hard limit unsuitable for this check";
    limits.rlim_cur = 32;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limits), 0);
    ASSERT_TRUE(PMacPlatformStartup());
    PMacPlatformShutdown();
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limits), 0);
    // Startup raised the soft limit to the hard limit, and shutdown left it raised. The next line
    // puts back the original limits.
    EXPECT_EQ(limits.rlim_cur, original.rlim_max);
    setrlimit(RLIMIT_NOFILE, &original);
}

TEST(PlatformTexts, HostUserAndAddresses)
{
    GString host;
    ASSERT_TRUE(PMacGetHostName(host));
    EXPECT_FALSE(host.IsEmpty());
    GString user;
    ASSERT_TRUE(PMacGetUserName(user));
    EXPECT_FALSE(user.IsEmpty());
    GString fullName("stale");
    // Only success is checked, not the name's content.
    EXPECT_TRUE(PMacGetUserFullName(fullName));
    GTable<GString> addresses;
    addresses.Append(GString("stale"));
    GTable<GBuffer> bytes;
    // The text and byte forms must agree on success and on count.
    EXPECT_EQ(PMacGetMACAddresses(addresses), PMacGetMACAddressBytes(bytes));
    ASSERT_EQ(addresses.GetCount(), bytes.GetCount());
    for (int32 i = 0; i < bytes.GetCount(); ++i) {
        // 19 bytes hold six two-digit pairs, five colons, the final letter and the terminator.
        char expected[19];
        const uint8* b = bytes[i].GetData();
        std::snprintf(expected, sizeof expected, "%02x:%02x:%02x:%02x:%02x:%02xN", b[0], b[1], b[2], b[3],
                      b[4], b[5]);
        EXPECT_TRUE(addresses[i] == GString(expected));
    }
}

// The first LANGUAGE entry wins over LANG ("ja:en" gives "ja"). Otherwise LANG gives its locale
// without the encoding ("fr_CH.UTF-8" gives "fr_CH"). The C locale or no variables give an empty
// text, which replaces "stale".
TEST(PlatformTexts, FirstPreferredLanguage)
{
    const struct {
        const char* language;
        const char* lang;
        const char* expected;
    } cases[] = {
        {nullptr, "fr_CH.UTF-8", "fr_CH"},
        {"ja:en", "de_DE.UTF-8", "ja"},
        {nullptr, "C.UTF-8", ""},
        {nullptr, nullptr, ""},
    };
    for (const auto& c : cases) {
        LocaleEnvironment environment(c.language, nullptr, nullptr, c.lang);
        GString language("stale");
        PMacGetFirstPreferredLanguage(language);
        EXPECT_TRUE(language == GString(c.expected)) << c.expected;
    }
}

}  // namespace
