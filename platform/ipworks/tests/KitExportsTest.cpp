// The kit library's exported entry points: every component exists, and the components this build
// does not offer yet refuse every call with a clear error instead of crashing.
#include "platform/ipworks/IPWorks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

struct EntryPoints {
    const char* name;
    void* (*create)(IPWorksEventCallback, void*);
    int (*destroy)(void*);
    int (*set)(void*, int, int, const void*, int);
    void* (*get)(void*, int, int, int*, int64_t*);
    int (*doMethod)(void*, int, int, void**, int*, int64_t*);
    const char* (*lastError)(void*);
    int (*lastErrorCode)(void*);
};

#define TRAVOK_ENTRY_POINTS(Name)               \
    EntryPoints{#Name,                          \
                &IPWorks_##Name##_Create,       \
                &IPWorks_##Name##_Destroy,      \
                &IPWorks_##Name##_Set,          \
                &IPWorks_##Name##_Get,          \
                &IPWorks_##Name##_Do,           \
                &IPWorks_##Name##_GetLastError, \
                &IPWorks_##Name##_GetLastErrorCode},

const EntryPoints kComponents[] = {IPWORKS_COMPONENTS(TRAVOK_ENTRY_POINTS)};

// The components this build offers (each has tests of its own).
const std::set<std::string> kBuiltComponents = {"FTP", "HTMLMailer"};

bool IsBuilt(const EntryPoints& inKit)
{
    return kBuiltComponents.count(inKit.name) != 0;
}

std::vector<EntryPoints> UnbuiltComponents()
{
    std::vector<EntryPoints> unbuilt;
    for (const EntryPoints& kit : kComponents) {
        if (!IsBuilt(kit))
            unbuilt.push_back(kit);
    }
    return unbuilt;
}

std::string ComponentName(const ::testing::TestParamInfo<EntryPoints>& info)
{
    return std::string(info.param.name);
}

class KitExports : public ::testing::TestWithParam<EntryPoints> {};
class UnbuiltKitExports : public KitExports {};

TEST_P(UnbuiltKitExports, RefusesEveryCall)
{
    const EntryPoints& kit = GetParam();
    void* component = kit.create(nullptr, nullptr);
    ASSERT_NE(component, nullptr);
    const std::string expected =
        std::string("The ") + kit.name + " component is not part of this build of the kit";

    EXPECT_EQ(kit.set(component, 1, 0, "value", 0), IPWORKS_ERROR_UNAVAILABLE);
    EXPECT_EQ(kit.lastError(component), expected);
    int length = -1;
    int64_t value = -1;
    EXPECT_EQ(kit.get(component, 1, 0, &length, &value), nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(kit.lastErrorCode(component), IPWORKS_ERROR_UNAVAILABLE);
    void* values[1] = {const_cast<char*>("Name=Value")};
    int lengths[1] = {0};
    EXPECT_EQ(kit.doMethod(component, 3, 1, values, lengths, nullptr), IPWORKS_ERROR_UNAVAILABLE);
    EXPECT_EQ(kit.lastError(component), expected);
    EXPECT_EQ(kit.destroy(component), IPWORKS_OK);
}

TEST_P(KitExports, NullHandleIsRefused)
{
    const EntryPoints& kit = GetParam();
    EXPECT_EQ(kit.set(nullptr, 1, 0, "x", 0), IPWORKS_ERROR_INVALID_HANDLE);
    EXPECT_EQ(kit.get(nullptr, 1, 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(kit.doMethod(nullptr, 1, 0, nullptr, nullptr, nullptr), IPWORKS_ERROR_INVALID_HANDLE);
    EXPECT_STREQ(kit.lastError(nullptr), "");
    EXPECT_EQ(kit.lastErrorCode(nullptr), IPWORKS_ERROR_INVALID_HANDLE);
    EXPECT_EQ(kit.destroy(nullptr), IPWORKS_ERROR_INVALID_HANDLE);
}

INSTANTIATE_TEST_SUITE_P(EveryComponent, KitExports, ::testing::ValuesIn(kComponents), ComponentName);
INSTANTIATE_TEST_SUITE_P(NotYetBuilt, UnbuiltKitExports, ::testing::ValuesIn(UnbuiltComponents()),
                         ComponentName);

TEST(KitExportedEventText, RefusesToWriteOutsideAnEvent)
{
    void* entry = const_cast<char*>("text");
    const char* read = nullptr;
    EXPECT_EQ(IPWorks_EvtStr(&entry, IPWORKS_EVTSTR_READ, &read, IPWORKS_ENCODING_UTF8), IPWORKS_OK);
    EXPECT_STREQ(read, "text");
    EXPECT_EQ(IPWorks_EvtStr(&entry, IPWORKS_EVTSTR_WRITE, const_cast<char*>("x"), IPWORKS_ENCODING_UTF8),
              IPWORKS_ERROR_NO_EVENT);
}

}  // namespace
