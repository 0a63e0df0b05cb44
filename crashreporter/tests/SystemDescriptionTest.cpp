/*
 * Checks the texts the reporter gives about the system it runs on: the kernel version with the
 * distribution's name, the processor kind, and the proxy found in a settings dictionary, in the
 * desktop's GSettings or in the proxy variables. Most suites are parameterized, and each case
 * carries a name that both names the generated test and is all PrintTo shows of it. Pure functions
 * get fixed inputs, while the tests of the running machine compare against uname and
 * /etc/os-release. SystemProxyTest saves and clears the environment in SetUp and restores it in
 * TearDown, so each test sees only the keyfile and variables it sets itself.
 */
#include "crashreporter/PMacSystemDescription.h"
#include "crashreporter/PMacXssNetworkSettings.h"
#include "crashreporter/SystemDescription.h"

#include "testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <sys/utsname.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <vector>

namespace {

// One FormatOSVersionText row: the kernel's three numbers, the distribution's pretty name, and the
// whole text expected for them.
struct VersionCase {
    const char* name;
    int major, minor, patch;
    std::string distribution;
    std::string expected;
};

// Shows only the case's name in failure messages; without a PrintTo overload beside the type,
// gtest would print the struct as raw bytes.
void PrintTo(const VersionCase& c, std::ostream* out)
{
    *out << c.name;
}

class FormatOSVersionTextTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(FormatOSVersionTextTest, Formats)
{
    const VersionCase& c = GetParam();
    // The rows show the rules: a patch of 0 is dropped (6.1.0 gives "Linux 6.1", and 0.0.0 gives
    // "Linux 0.0"), and an empty distribution drops the part in parentheses.
    EXPECT_EQ(FormatOSVersionText(c.major, c.minor, c.patch, c.distribution), c.expected);
}

// The last argument turns each row's name into the test's suffix, as in
// Versions/FormatOSVersionTextTest.Formats/WithPatch, so names must stay unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Versions, FormatOSVersionTextTest,
    ::testing::Values(VersionCase{"WithPatch", 6, 1, 55, "Debian GNU/Linux 12 (bookworm)",
                                  "Linux 6.1.55 (Debian GNU/Linux 12 (bookworm))"},
                      VersionCase{"PatchZeroLeftOut", 6, 1, 0, "Debian GNU/Linux 12 (bookworm)",
                                  "Linux 6.1 (Debian GNU/Linux 12 (bookworm))"},
                      VersionCase{"NoDistribution", 5, 10, 3, "", "Linux 5.10.3"},
                      VersionCase{"Unknown", 0, 0, 0, "", "Linux 0.0"}),
    [](const ::testing::TestParamInfo<VersionCase>& info) { return info.param.name; });

struct OSReleaseCase {
    const char* name;
    std::string contents;
    std::string expected;
};

void PrintTo(const OSReleaseCase& c, std::ostream* out)
{
    *out << c.name;
}

class ReadOSReleasePrettyNameTest : public ::testing::TestWithParam<OSReleaseCase> {};

TEST_P(ReadOSReleasePrettyNameTest, Reads)
{
    travok::testing::TemporaryFolder folder("os-release");
    const std::string path = folder.File("os-release");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the next line reads the file.
    std::ofstream(path) << GetParam().contents;
    EXPECT_EQ(ReadOSReleasePrettyName(path), GetParam().expected);
}

// The rows: double or single quotes are stripped, an unquoted value is taken as it is, backslash
// escapes of a quote, a backslash and a dollar give the plain character, only the whole key
// PRETTY_NAME counts (PRETTY_NAMES does not), and a last line without a line break is still read.
INSTANTIATE_TEST_SUITE_P(
    Files, ReadOSReleasePrettyNameTest,
    ::testing::Values(
        OSReleaseCase{"DoubleQuoted",
                      "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
                      "Debian GNU/Linux 12 (bookworm)"},
        OSReleaseCase{"SingleQuoted", "PRETTY_NAME='Fedora Linux 39'\n", "Fedora Linux 39"},
        OSReleaseCase{"Unquoted", "ID=arch\nPRETTY_NAME=Arch\n", "Arch"},
        OSReleaseCase{"Escapes", "PRETTY_NAME=\"Say \\\"hi\\\" \\\\ \\$HOME\"\n", "Say \"hi\" \\ $HOME"},
        OSReleaseCase{"KeyMissing", "NAME=Debian\nPRETTY_NAMES=x\n", ""},
        OSReleaseCase{"LastLineWithoutBreak", "NAME=x\nPRETTY_NAME=\"Alpine\"", "Alpine"}),
    [](const ::testing::TestParamInfo<OSReleaseCase>& info) { return info.param.name; });

TEST(ReadOSReleasePrettyNameTest, MissingFileGivesNothing)
{
    // A file that cannot be opened gives an empty name, not an error.
    EXPECT_EQ(ReadOSReleasePrettyName("/nonexistent/os-release"), "");
}

// The running kernel's numbers, as uname gives them, lead the text.
TEST(GetOSVersionTextTest, NamesTheRunningKernel)
{
    utsname names{};
    ASSERT_EQ(uname(&names), 0);
    int major = 0, minor = 0, patch = 0;
    // The release is read as up to three numbers, and any that sscanf cannot read stay 0, so a
    // release such as "6.1.0-18-amd64" gives 6, 1, 0 and a text that starts "Linux 6.1".
    std::sscanf(names.release, "%d.%d.%d", &major, &minor, &patch);
    const std::string text = GetOSVersionText();
    // rfind at position 0 is a starts-with test: the kernel part must lead the text.
    EXPECT_EQ(text.rfind(FormatOSVersionText(major, minor, patch, ""), 0), 0u) << text;
    const std::string distribution = ReadOSReleasePrettyName("/etc/os-release");
    // Only when this machine's os-release names a distribution is the whole text known; otherwise
    // just the kernel part is checked.
    if (!distribution.empty()) {
        EXPECT_EQ(text, FormatOSVersionText(major, minor, patch, distribution));
    }
}

}  // namespace

namespace {

struct ProcessorCase {
    const char* name;
    const char* machine;
    const char* expected;
};

void PrintTo(const ProcessorCase& c, std::ostream* out)
{
    *out << c.name;
}

class ProcessorKindTextTest : public ::testing::TestWithParam<ProcessorCase> {};

TEST_P(ProcessorKindTextTest, NamesTheKindOfTheMachine)
{
    EXPECT_EQ(ProcessorKindText(GetParam().machine), GetParam().expected);
}

// x86_64 and i686 both give "Intel-based", aarch64 and armv7l both give "ARM-based", and any other
// machine, such as riscv64, is given back unchanged.
INSTANTIATE_TEST_SUITE_P(Machines, ProcessorKindTextTest,
                         ::testing::Values(ProcessorCase{"X86_64", "x86_64", "Intel-based"},
                                           ProcessorCase{"I686", "i686", "Intel-based"},
                                           ProcessorCase{"Aarch64", "aarch64", "ARM-based"},
                                           ProcessorCase{"Armv7l", "armv7l", "ARM-based"},
                                           ProcessorCase{"Other", "riscv64", "riscv64"}),
                         [](const ::testing::TestParamInfo<ProcessorCase>& info) { return info.param.name; });

TEST(GetProcessorKindTextTest, NamesTheRunningMachine)
{
    utsname names{};
    ASSERT_EQ(uname(&names), 0);
    // The running machine's text must match the mapping applied to uname's machine; on x86_64
    // builds the literal text is checked as well.
    EXPECT_EQ(GetProcessorKindText(), ProcessorKindText(names.machine));
#if defined(__x86_64__)
    EXPECT_EQ(GetProcessorKindText(), "Intel-based");
#endif
}

using namespace ProxyKeys;

// Builds a ProxyDictionary from its key-value pairs and, as its second member, the nested
// dictionaries the case names call interfaces; most cases have none.
ProxyDictionary Dictionary(std::map<std::string, std::string> values,
                           std::vector<ProxyDictionary> scoped = {})
{
    return ProxyDictionary{std::move(values), std::move(scoped)};
}

struct DictionaryCase {
    const char* name;
    ProxyDictionary dictionary;
    std::string autoConfigUrl;  // as passed in, then as expected
    std::string expectedAutoConfigUrl;
    std::string expectedHost;
    unsigned int expectedPort;
};

void PrintTo(const DictionaryCase& c, std::ostream* out)
{
    *out << c.name;
}

class ReadProxyDictionaryTest : public ::testing::TestWithParam<DictionaryCase> {};

TEST_P(ReadProxyDictionaryTest, Reads)
{
    const DictionaryCase& c = GetParam();
    std::string autoConfigUrl = c.autoConfigUrl;
    // host and port start as "stale" and 99, so each case shows that ReadProxyDictionary
    // overwrites both, down to "" and 0 when it finds no proxy.
    std::string host = "stale";
    unsigned int port = 99;
    ReadProxyDictionary(c.dictionary, autoConfigUrl, host, port);
    EXPECT_EQ(autoConfigUrl, c.expectedAutoConfigUrl);
    EXPECT_EQ(host, c.expectedHost);
    EXPECT_EQ(port, c.expectedPort);
}

// An enabled HTTPS proxy s.example:443, used both at the top level and as a nested dictionary.
const std::map<std::string, std::string> kHttps = {
    {kHTTPSEnable, "1"}, {kHTTPSProxy, "s.example"}, {kHTTPSPort, "443"}};

// The rows: an enabled HTTP proxy wins over HTTPS; HTTP without a host, or disabled, falls to
// HTTPS, whose missing port gives 0; a port over 65535 gives 0 but keeps the host; enabled
// auto-configuration gives its address and no host, while a disabled one leaves the caller's
// address. Nested dictionaries are read in order, and the first that names a host wins, but only
// when the top level found nothing and the caller passed no address.
INSTANTIATE_TEST_SUITE_P(
    Dictionaries, ReadProxyDictionaryTest,
    ::testing::Values(
        DictionaryCase{"HttpBeforeHttps",
                       Dictionary({{kHTTPEnable, "1"},
                                   {kHTTPProxy, "h.example"},
                                   {kHTTPPort, "3128"},
                                   {kHTTPSEnable, "1"},
                                   {kHTTPSProxy, "s.example"},
                                   {kHTTPSPort, "443"}}),
                       "", "", "h.example", 3128},
        DictionaryCase{"HttpWithoutHostFallsToHttps",
                       Dictionary({{kHTTPEnable, "1"},
                                   {kHTTPPort, "3128"},
                                   {kHTTPSEnable, "1"},
                                   {kHTTPSProxy, "s.example"},
                                   {kHTTPSPort, "443"}}),
                       "", "", "s.example", 443},
        DictionaryCase{"HttpDisabled",
                       Dictionary({{kHTTPEnable, "0"},
                                   {kHTTPProxy, "h.example"},
                                   {kHTTPSEnable, "1"},
                                   {kHTTPSProxy, "s.example"}}),
                       "", "", "s.example", 0},
        DictionaryCase{"PortOutOfRangeKeepsTheHost",
                       Dictionary({{kHTTPEnable, "1"}, {kHTTPProxy, "h.example"}, {kHTTPPort, "70000"}}), "",
                       "", "h.example", 0},
        DictionaryCase{"AutoConfiguration",
                       Dictionary({{kProxyAutoConfigEnable, "1"},
                                   {kProxyAutoConfigURLString, "http://wpad.example/proxy.pac"}}),
                       "", "http://wpad.example/proxy.pac", "", 0},
        DictionaryCase{
            "NothingLeavesTheCallersAddress",
            Dictionary({{kProxyAutoConfigEnable, "0"}, {kProxyAutoConfigURLString, "http://x/p.pac"}}),
            "http://given/p.pac", "http://given/p.pac", "", 0},
        DictionaryCase{
            "FirstInterfaceThatNamesAProxy",
            Dictionary({{kHTTPEnable, "0"}},
                       {Dictionary({}),
                        Dictionary({{kHTTPEnable, "1"}, {kHTTPProxy, "if.example"}, {kHTTPPort, "8080"}}),
                        Dictionary(kHttps)}),
            "", "", "if.example", 8080},
        DictionaryCase{"InterfacesOnlyWhenNothingIsFound",
                       Dictionary(kHttps, {Dictionary({{kHTTPEnable, "1"}, {kHTTPProxy, "if"}})}), "", "",
                       "s.example", 443},
        DictionaryCase{"InterfacesNotWhenTheCallerGaveAnAddress",
                       Dictionary({}, {Dictionary({{kHTTPEnable, "1"}, {kHTTPProxy, "if"}})}),
                       "http://given/p.pac", "http://given/p.pac", "", 0}),
    [](const ::testing::TestParamInfo<DictionaryCase>& info) { return info.param.name; });

// The desktop's settings come from a GSettings keyfile in the test's own configuration folder, and
// the proxy variables are the test's: nothing of this machine's desktop is read.
class SystemProxyTest : public ::testing::Test {
protected:
    // Each variable that could steer the result is saved first, present or not, then cleared; PATH
    // is saved but kept, so gsettings can still be started unless a case points PATH elsewhere.
    void SetUp() override
    {
        for (const char* name :
             {"GSETTINGS_BACKEND", "XDG_CONFIG_HOME", "XDG_DATA_DIRS", "GSETTINGS_SCHEMA_DIR", "PATH",
              "http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY"}) {
            const char* value = std::getenv(name);
            mSaved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            if (std::string(name) != "PATH")
                unsetenv(name);
        }
        // The keyfile backend makes GSettings read from the temporary config folder instead of the
        // machine's own settings.
        setenv("GSETTINGS_BACKEND", "keyfile", 1);
        setenv("XDG_CONFIG_HOME", mFolder.File("config").c_str(), 1);
    }

    void TearDown() override
    {
        // Puts each variable back as it was and unsets those that were absent, so a case's PATH,
        // XDG_DATA_DIRS or proxy variables do not reach later tests.
        for (const auto& [name, value] : mSaved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

    void WriteKeyfile(const std::string& contents)
    {
        // The keyfile backend reads $XDG_CONFIG_HOME/glib-2.0/settings/keyfile; a later call
        // replaces the file, as the first test does between its two reads.
        const std::string folder = mFolder.File("config/glib-2.0/settings");
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/keyfile") << contents;
    }

    // GNOME's schemas are found through the data folders; none there means no desktop settings.
    void HideTheDesktopSchemas() { setenv("XDG_DATA_DIRS", mFolder.File("no-data").c_str(), 1); }

    static bool HasDesktopSchemas()
    {
        // Runs with the fixture's environment, so it answers for the same schemas the code under
        // test will see; only a normal exit with code 0 counts, and a gsettings that cannot start
        // makes waitForFinished return false.
        QProcess gsettings;
        gsettings.start("gsettings", {"list-keys", "org.gnome.system.proxy"});
        return gsettings.waitForFinished() && gsettings.exitStatus() == QProcess::NormalExit
               && gsettings.exitCode() == 0;
    }

    struct Proxy {
        std::string autoConfigUrl;
        std::string host;
        unsigned int port = 99;
    };

    // Starts from an empty address, host "stale" and port 99, so a result of "" or 0 shows that
    // the value was written.
    static Proxy SystemProxy()
    {
        Proxy proxy{"", "stale"};
        PMacXssNetworkSettings::GetSystemProxy(proxy.autoConfigUrl, proxy.host, proxy.port);
        return proxy;
    }

    travok::testing::TemporaryFolder mFolder{"system-proxy"};
    std::vector<std::pair<std::string, std::optional<std::string>>> mSaved;
};

TEST_F(SystemProxyTest, TheDesktopsManualProxyComesFirstHttpBeforeHttps)
{
    if (!HasDesktopSchemas())
        GTEST_SKIP() << "gsettings or GNOME's proxy schema is not installed";
    // This variable is set, but the desktop's manual mode must win over it.
    setenv("http_proxy", "http://env.example:1111", 1);
    WriteKeyfile(
        "[system/proxy]\nmode='manual'\n[system/proxy/http]\nhost='h.example'\nport=3128\n"
        "[system/proxy/https]\nhost='s.example'\nport=443\n");
    Proxy proxy = SystemProxy();
    EXPECT_EQ(proxy.host, "h.example");
    EXPECT_EQ(proxy.port, 3128u);
    EXPECT_EQ(proxy.autoConfigUrl, "");

    // Without an HTTP section, the HTTPS host and port are taken.
    WriteKeyfile("[system/proxy]\nmode='manual'\n[system/proxy/https]\nhost='s.example'\nport=443\n");
    proxy = SystemProxy();
    EXPECT_EQ(proxy.host, "s.example");
    EXPECT_EQ(proxy.port, 443u);
}

TEST_F(SystemProxyTest, TheDesktopsAutomaticConfigurationGivesItsAddress)
{
    if (!HasDesktopSchemas())
        GTEST_SKIP() << "gsettings or GNOME's proxy schema is not installed";
    // In the keyfile the value is a single-quoted string in which a backslash before a quote
    // stands for the quote, so the address read back contains "it's".
    WriteKeyfile("[system/proxy]\nmode='auto'\nautoconfig-url='http://wpad.example/it\\'s.pac'\n");
    const Proxy proxy = SystemProxy();
    EXPECT_EQ(proxy.autoConfigUrl, "http://wpad.example/it's.pac");
    EXPECT_EQ(proxy.host, "");
    EXPECT_EQ(proxy.port, 0u);
    // Auto mode gives exactly one entry, and it carries the address.
    const std::vector<ProxySetting> proxies = GetSystemProxies();
    ASSERT_EQ(proxies.size(), 1u);
    EXPECT_EQ(proxies[0].autoConfigUrl, "http://wpad.example/it's.pac");
}

// What the desktop gives: its settings with the mode "none", no proxy schema, or no gsettings.
enum class Desktop { kModeNone, kNoSchemas, kNoProgram };

struct EnvironmentCase {
    const char* name;
    Desktop desktop;
    std::vector<std::pair<const char*, const char*>> variables;
    std::string expectedHost;
    unsigned int expectedPort;
};

void PrintTo(const EnvironmentCase& c, std::ostream* out)
{
    *out << c.name;
}

class SystemProxyEnvironmentTest : public SystemProxyTest,
                                   public ::testing::WithParamInterface<EnvironmentCase> {};

TEST_P(SystemProxyEnvironmentTest, TheVariablesStandInWhenTheDesktopNamesNoProxy)
{
    const EnvironmentCase& c = GetParam();
    // Three ways the desktop names no proxy: mode 'none', whose http host must be ignored;
    // XDG_DATA_DIRS pointed at the test's own folder, so no schema is found; or PATH pointed
    // there, so gsettings cannot be started.
    if (c.desktop == Desktop::kModeNone) {
        if (!HasDesktopSchemas())
            GTEST_SKIP() << "gsettings or GNOME's proxy schema is not installed";
        WriteKeyfile("[system/proxy]\nmode='none'\n[system/proxy/http]\nhost='unused.example'\n");
    } else if (c.desktop == Desktop::kNoSchemas) {
        HideTheDesktopSchemas();
    } else {
        setenv("PATH", mFolder.File("no-programs").c_str(), 1);
    }
    for (const auto& [name, value] : c.variables)
        setenv(name, value, 1);
    const Proxy proxy = SystemProxy();
    EXPECT_EQ(proxy.host, c.expectedHost);
    EXPECT_EQ(proxy.port, c.expectedPort);
    EXPECT_EQ(proxy.autoConfigUrl, "");
    // GetSystemProxies gives one entry exactly when a host is found, and none otherwise.
    EXPECT_EQ(GetSystemProxies().size(), c.expectedHost.empty() ? 0u : 1u);
}

// The rows: http_proxy wins over https_proxy; user, password, scheme and trailing slash are
// stripped, and the scheme may be left out; an empty lower-case variable counts as unset, so the
// upper-case one is read; the brackets around an IPv6 address are removed; no port gives 0, and no
// variables give no host.
INSTANTIATE_TEST_SUITE_P(
    Variables, SystemProxyEnvironmentTest,
    ::testing::Values(
        EnvironmentCase{
            "HttpBeforeHttps",
            Desktop::kModeNone,
            {{"http_proxy", "http://user:pw@h.example:3128/"}, {"https_proxy", "http://s.example:443"}},
            "h.example",
            3128},
        EnvironmentCase{
            "HttpsAlone", Desktop::kNoSchemas, {{"HTTPS_PROXY", "s.example:8443"}}, "s.example", 8443},
        EnvironmentCase{"UpperCaseWhenLowerIsEmpty",
                        Desktop::kNoProgram,
                        {{"http_proxy", ""}, {"HTTP_PROXY", "http://[::1]:8080"}},
                        "::1",
                        8080},
        EnvironmentCase{"NoPortGivesZero", Desktop::kModeNone, {{"http_proxy", "h.example"}}, "h.example", 0},
        EnvironmentCase{"Nothing", Desktop::kNoProgram, {}, "", 0}),
    [](const ::testing::TestParamInfo<EnvironmentCase>& info) { return info.param.name; });

}  // namespace
