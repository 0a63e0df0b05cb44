/*
 * Checks the Linux answers behind the PMac platform queries. These are the preferred language,
 * picked from the locale variables against a table of available codes; the path characters; line
 * ends and text byte order; and a bundle identifier that is stored and then cleared. It also
 * checks OS kind and version against uname, the processor count against sysconf, and hardware
 * addresses against PLinux's list. Each output argument is filled with something else first, so a
 * test passes only if the call writes it.
 */
#include "foundation/core/PMacLanguages.h"
#include "foundation/core/PMacOSKind.h"
#include "foundation/core/PMacTextConventions.h"
#include "foundation/services/PLinuxHardware.h"
#include "foundation/services/PMacBundleIdentifier.h"
#include "foundation/services/PMacPathCharacters.h"
#include "foundation/services/PMacSystemAnswers.h"
#include "foundation/tests/TestBytes.h"
#include "foundation/tests/services/LocaleEnvironment.h"

#include <gtest/gtest.h>

#include <sys/utsname.h>
#include <unistd.h>
#include <string>
#include <vector>

using foundationtest::Text;

namespace {

// Keeps the codes in the order given; an empty list gives an empty table.
GTable<GBuffer> Codes(std::initializer_list<const char*> codes)
{
    GTable<GBuffer> table;
    for (const char* code : codes)
        table.Append(GBuffer(code));
    return table;
}

// One setting of LANGUAGE, LC_ALL, LC_MESSAGES and LANG, with nullptr printed as "-", plus the
// code expected and whether Japanese script is expected.
struct EnvironmentCase {
    const char* language;
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    const char* expected;
    bool japanese;
};

}  // namespace

TEST(PlatformAnswers, PreferredLanguageFromTheLocaleVariables)
{
    const GTable<GBuffer> available = Codes({"enUS", "frFR", "deDE", "jaJP", "zhCN", "zhTW"});
    // Traces the table sets out. With LC_MESSAGES de_AT over LANG fr_FR the result is deDE, so
    // only the language part has to match. LC_ALL ja_JP is above both and gives jaJP. The LANGUAGE
    // list "ru:de:fr" skips ru, which is not available, and gives deDE. LANGUAGE "ja" with LC_ALL
    // "C" gives enUS. zh_TW is expected to give zhCN.
    const EnvironmentCase cases[] = {
        {nullptr, nullptr, nullptr, nullptr, "enUS", false},
        {nullptr, nullptr, nullptr, "C.UTF-8", "enUS", false},
        {nullptr, nullptr, nullptr, "fr_CH.UTF-8", "frFR", false},
        {nullptr, nullptr, "de_AT.UTF-8", "fr_FR.UTF-8", "deDE", false},
        {nullptr, "ja_JP.UTF-8", "de_AT.UTF-8", "fr_FR.UTF-8", "jaJP", true},
        {"ru:de:fr", nullptr, nullptr, "en_US.UTF-8", "deDE", false},
        {"ja", "C", nullptr, "de_DE.UTF-8", "enUS", false},
        {"zh_TW:en", nullptr, nullptr, "zh_TW.UTF-8", "zhCN", false},
        {"", "", "", "es_ES.UTF-8", "enUS", false},
    };
    for (const EnvironmentCase& c : cases) {
        LocaleEnvironment environment(c.language, c.lcAll, c.lcMessages, c.lang);
        // Starts as "unchanged" so that a case passes only if the call overwrites it.
        GBuffer chosen("unchanged");
        PMacGetPreferredLanguage(available, chosen);
        EXPECT_EQ(Text(chosen), c.expected)
            << "LANGUAGE=" << (c.language ? c.language : "-") << " LANG=" << (c.lang ? c.lang : "-");
        // Only the LC_ALL ja_JP case expects Japanese script. LANGUAGE "ja" under LC_ALL "C" does
        // not count.
        EXPECT_EQ(PMacUseJapaneseScript(), c.japanese);
    }
}

TEST(PlatformAnswers, OnlyAvailableTablesAreChosen)
{
    LocaleEnvironment environment("fr_CH:en_US", nullptr, nullptr, "fr_CH.UTF-8");
    GBuffer chosen;
    // With frFR available, fr_CH maps to it. Without it, the next entry en_US gives enUS. An empty
    // table still gives enUS, so enUS is the fallback even when it is not listed.
    PMacGetPreferredLanguage(Codes({"enUS", "frFR"}), chosen);
    EXPECT_EQ(Text(chosen), "frFR");
    PMacGetPreferredLanguage(Codes({"enUS"}), chosen);
    EXPECT_EQ(Text(chosen), "enUS");
    PMacGetPreferredLanguage(Codes({}), chosen);
    EXPECT_EQ(Text(chosen), "enUS");
}

TEST(PlatformAnswers, PathCharacters)
{
    // The characters must be set up before any of the queries below.
    ASSERT_TRUE(PMacInitPathCharacters());
    EXPECT_EQ(PMacGetPathSeparator(), '/');
    EXPECT_EQ(PMacGetAltPathSeparator(), '/');
    EXPECT_EQ(PMacGetExtensionSeparator(), '.');
    // Only '/' is classed as 1; ':' and '.' get 0 on Linux.
    EXPECT_EQ(PMacClassifyPathCharacter('/'), 1);
    EXPECT_EQ(PMacClassifyPathCharacter(':'), 0);
    EXPECT_EQ(PMacClassifyPathCharacter('.'), 0);
}

TEST(PlatformAnswers, LineEndsAndByteOrderKeepTheLibraryConvention)
{
    // Preset opposite to the expected answers, so both flags must be written by the call.
    bool hasCR = false, hasLF = true;
    PMacGetLineEndFlags(hasCR, hasLF);
    EXPECT_TRUE(hasCR);
    EXPECT_FALSE(hasLF);
    EXPECT_EQ(PMacGetTextByteOrder(), 0);
}

TEST(PlatformAnswers, BundleIdentifierIsKept)
{
    // "stale" shows that the getter empties the buffer when no identifier is set. The final set to
    // an empty buffer brings back that state for other tests.
    GBuffer identifier("stale");
    PMacGetBundleIdentifier(identifier);
    EXPECT_TRUE(identifier.IsEmpty());
    PMacSetBundleIdentifier(GBuffer("com.example.tool"));
    PMacGetBundleIdentifier(identifier);
    EXPECT_EQ(Text(identifier), "com.example.tool");
    PMacSetBundleIdentifier(GBuffer());
}

TEST(PlatformAnswers, SystemAndMachine)
{
    EXPECT_EQ(PMacGetOSKind(), PMacOSKind::kLinux);
    utsname names{};
    ASSERT_EQ(uname(&names), 0);
    int32 major = -1, minor = -1, patch = -1;
    PMacGetOSVersion(major, minor, patch);
    const std::string release = names.release;
    // rfind at position 0 returning 0 means the release string starts with major.minor.patch.
    EXPECT_EQ(
        release.rfind(std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch), 0),
        0u)
        << release;
    EXPECT_EQ(PMacGetOSVersionCode(), 0);
    // Must equal the count of processors currently online.
    EXPECT_EQ(PMacGetProcessorCount(), sysconf(_SC_NPROCESSORS_ONLN));
}

TEST(PlatformAnswers, HardwareAddressBytes)
{
    GTable<GBuffer> addresses;
    // The old entry must be gone, so the call replaces the table rather than appending, and the
    // count must match PLinux's list.
    addresses.Append(GBuffer("old entry"));
    const bool found = PMacGetMACAddressBytes(addresses);
    const std::vector<PLinux::HardwareAddress> expected = PLinux::GetHardwareAddresses();
    EXPECT_EQ(found, !expected.empty());
    ASSERT_EQ(size_t(addresses.GetCount()), expected.size());
    for (int32 i = 0; i < addresses.GetCount(); ++i)
        EXPECT_EQ(addresses[i], GBuffer(expected[size_t(i)].data(), 6));
}
