// The kit library's exported entry points: every component exists, and the components this build
// does not offer refuse every call with a clear error instead of crashing.
#include "platform/ipworks/IPWorks.h"
#include "platform/ipworks/tests/KitClient.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

// A component's entry points with its name.
struct NamedKit {
    const char* name;
    kittest::EntryPoints kit;
};

// Stringizes each component name and pairs it with that component's entry points; the trailing
// comma lets IPWORKS_COMPONENTS expand into a brace list of entries.
#define TRAVOK_ENTRY_POINTS(Name) NamedKit{#Name, KITTEST_ENTRY_POINTS(Name)},

// Built by expanding IPWORKS_COMPONENTS, so the table holds one entry per listed component in list
// order and needs no editing when a component is added.
const NamedKit kComponents[] = {IPWORKS_COMPONENTS(TRAVOK_ENTRY_POINTS)};

// The components this build offers; the others refuse every call.
bool IsBuilt(const NamedKit& inKit)
{
    // Matched case-sensitively against the stringized names, so each entry must be spelled exactly
    // as in IPWORKS_COMPONENTS or that component counts as unbuilt.
    static const std::set<std::string> kBuilt = {"HTTP", "WebUpload", "FTP",       "HTMLMailer",
                                                 "MIME", "OAuth",     "WebSocket", "UDPPort",
                                                 "Ping", "DNS",       "LDAP"};
    return kBuilt.count(inKit.name) != 0;
}

// Gives an empty vector when every listed component is in kBuilt; the uninstantiated-suite
// allowance above keeps that case from failing.
std::vector<NamedKit> UnbuiltComponents()
{
    std::vector<NamedKit> unbuilt;
    for (const NamedKit& kit : kComponents) {
        if (!IsBuilt(kit))
            unbuilt.push_back(kit);
    }
    return unbuilt;
}

class KitExports : public ::testing::TestWithParam<NamedKit> {};
class UnbuiltKitExports : public ::testing::TestWithParam<NamedKit> {};
// Every component is built now; the check stays for a component that is not.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(UnbuiltKitExports);

TEST_P(UnbuiltKitExports, RefuseEveryCall)
{
    const kittest::EntryPoints& kit = GetParam().kit;
    // An unbuilt component still hands back a non-null handle, so each later call on it can be
    // checked for its refusal.
    void* component = kit.create(nullptr, nullptr);
    ASSERT_NE(component, nullptr);
    const std::string expected =
        std::string("The ") + GetParam().name + " component is not part of this build of the kit";

    EXPECT_EQ(kit.set(component, 1, 0, "value", 0), IPWORKS_ERROR_UNAVAILABLE);
    EXPECT_EQ(kit.lastError(component), expected);
    // Both outputs start at -1, so the checks below show that get writes a zero length.
    int length = -1;
    int64_t value = -1;
    EXPECT_EQ(kit.get(component, 1, 0, &length, &value), nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(kit.lastErrorCode(component), IPWORKS_ERROR_UNAVAILABLE);
    // One "Name=Value" text with length 0 is passed to method 3; the refusal must come before any
    // of it is read.
    void* values[1] = {const_cast<char*>("Name=Value")};
    int lengths[1] = {0};
    EXPECT_EQ(kit.doMethod(component, 3, 1, values, lengths, nullptr), IPWORKS_ERROR_UNAVAILABLE);
    EXPECT_EQ(kit.lastError(component), expected);
    // Destroying the handle of an unbuilt component still succeeds.
    EXPECT_EQ(kit.destroy(component), IPWORKS_OK);
}

TEST_P(KitExports, NullHandleIsRefused)
{
    const kittest::EntryPoints& kit = GetParam().kit;
    EXPECT_EQ(kit.set(nullptr, 1, 0, "x", 0), IPWORKS_ERROR_INVALID_HANDLE);
    // Null out-pointers are allowed here because a null handle is refused before they are written.
    EXPECT_EQ(kit.get(nullptr, 1, 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(kit.doMethod(nullptr, 1, 0, nullptr, nullptr, nullptr), IPWORKS_ERROR_INVALID_HANDLE);
    // STREQ with "" requires a non-null empty text for a null handle, not a null pointer.
    EXPECT_STREQ(kit.lastError(nullptr), "");
    EXPECT_EQ(kit.lastErrorCode(nullptr), IPWORKS_ERROR_INVALID_HANDLE);
    EXPECT_EQ(kit.destroy(nullptr), IPWORKS_ERROR_INVALID_HANDLE);
}

// The name becomes the test-name suffix, so component names must be valid gtest identifiers.
std::string ComponentName(const ::testing::TestParamInfo<NamedKit>& info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(EveryComponent, KitExports, ::testing::ValuesIn(kComponents), ComponentName);
INSTANTIATE_TEST_SUITE_P(UnbuiltComponent, UnbuiltKitExports, ::testing::ValuesIn(UnbuiltComponents()),
                         ComponentName);

TEST(KitExportedEventText, RefusesToWriteOutsideAnEvent)
{
    void* entry = const_cast<char*>("text");
    const char* read = nullptr;
    // Reading an entry works outside an event; only writing needs one.
    EXPECT_EQ(IPWorks_EvtStr(&entry, IPWORKS_EVTSTR_READ, &read, IPWORKS_ENCODING_UTF8), IPWORKS_OK);
    EXPECT_STREQ(read, "text");
    EXPECT_EQ(IPWorks_EvtStr(&entry, IPWORKS_EVTSTR_WRITE, const_cast<char*>("x"), IPWORKS_ENCODING_UTF8),
              IPWORKS_ERROR_NO_EVENT);
}

}  // namespace
