/*
 * Checks how locale variables turn into an ordered list of language codes, how that list picks one
 * of the available languages, and when Japanese counts as preferred.
 */
#include "foundation/core/PLinuxLanguages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using PLinux::LocaleVariables;
using Strings = std::vector<std::string>;

namespace {

struct LocaleCase {
    const char* language;
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    Strings expected;
};

}  // namespace

TEST(LinuxLanguages, PreferredLanguagesFollowTheLocaleVariables)
{
    // LC_ALL wins over LC_MESSAGES, which wins over LANG. An empty value counts as unset. The
    // codeset and any @modifier are dropped, and C or POSIX gives no language. LANGUAGE is read
    // only when some locale is set. In "::C:" its empty and C entries give nothing, so the result
    // falls back to pt_BR from LANG.
    const LocaleCase cases[] = {
        {nullptr, nullptr, nullptr, nullptr, {}},
        {nullptr, nullptr, nullptr, "C.UTF-8", {}},
        {nullptr, nullptr, nullptr, "POSIX", {}},
        {nullptr, nullptr, nullptr, "de_DE.UTF-8", {"de_DE"}},
        {nullptr, nullptr, "fr_CH.UTF-8", "de_DE.UTF-8", {"fr_CH"}},
        {nullptr, "it_IT@euro", "fr_CH.UTF-8", "de_DE.UTF-8", {"it_IT"}},
        {"", "", "", "ja_JP.eucJP", {"ja_JP"}},
        {"fr:en_GB", nullptr, nullptr, "de_DE.UTF-8", {"fr", "en_GB"}},
        {"fr:en_GB", "C", nullptr, "de_DE.UTF-8", {}},  // LANGUAGE is ignored under C
        {"fr:en_GB", nullptr, nullptr, nullptr, {}},
        {"::C:", nullptr, nullptr, "pt_BR.UTF-8", {"pt_BR"}},
        {"sv_SE.UTF-8:nb", "es_ES.UTF-8", nullptr, nullptr, {"sv_SE", "nb"}},
    };
    for (const LocaleCase& c : cases) {
        LocaleVariables variables;
        variables.language = c.language;
        variables.lcAll = c.lcAll;
        variables.lcMessages = c.lcMessages;
        variables.lang = c.lang;
        EXPECT_EQ(PLinux::PreferredLanguages(variables), c.expected)
            << "LANGUAGE=" << (c.language ? c.language : "-") << " LANG=" << (c.lang ? c.lang : "-");
    }
}

namespace {

struct ChoiceCase {
    Strings preferred;
    Strings available;
    std::string expected;
};

}  // namespace

TEST(LinuxLanguages, ChoosesTheFirstAvailableByLanguageLetters)
{
    // Names are matched by their first two letters, ignoring case, and the first available match
    // wins: zh_TW takes zhCN. Names shorter than two letters match nothing ("f" on either side).
    // With no match at all, the choice is enUS.
    const ChoiceCase cases[] = {
        {{"fr_CH", "en_US"}, {"enUS", "frFR"}, "frFR"},
        {{"fr_CH", "en_US"}, {"enUS"}, "enUS"},
        {{"zh_TW"}, {"zhCN", "zhTW"}, "zhCN"},
        {{"DE_de"}, {"enUS", "deDE"}, "deDE"},
        {{}, {"frFR"}, "enUS"},
        {{"f", "it"}, {"frFR", "itIT"}, "itIT"},
        {{"ru_RU"}, {"enUS", "frFR"}, "enUS"},
        {{"fr"}, {"f", "frFR"}, "frFR"},
    };
    for (const ChoiceCase& c : cases)
        EXPECT_EQ(PLinux::ChooseLanguage(c.preferred, c.available), c.expected);
}

TEST(LinuxLanguages, JapaneseOnlyWhenItComesFirst)
{
    // Only the first preferred entry decides, compared by its first two letters ignoring case. An
    // empty list or a one-letter entry never counts as Japanese.
    EXPECT_TRUE(PLinux::PrefersJapanese({"ja"}));
    EXPECT_TRUE(PLinux::PrefersJapanese({"JA_jp", "en"}));
    EXPECT_FALSE(PLinux::PrefersJapanese({"en", "ja"}));
    EXPECT_FALSE(PLinux::PrefersJapanese({"j"}));
    EXPECT_FALSE(PLinux::PrefersJapanese({}));
}
