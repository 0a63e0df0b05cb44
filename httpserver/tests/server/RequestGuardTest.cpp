#include "httpserver/server/RequestGuard.h"

#include <gtest/gtest.h>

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
        EXPECT_EQ(IsAllowedHost(&host, 55150), c.allowed) << c.host;
    }
    EXPECT_TRUE(IsAllowedHost(nullptr, 55150));
}

TEST(RequestGuard, OriginListIsOptional)
{
    const std::string page = "http://localhost:3000";
    const std::string other = "https://evil.example";
    EXPECT_TRUE(IsAllowedOrigin(&other, {}));
    EXPECT_TRUE(IsAllowedOrigin(nullptr, {page}));
    EXPECT_TRUE(IsAllowedOrigin(&page, {other, page}));
    EXPECT_FALSE(IsAllowedOrigin(&other, {page}));
}
