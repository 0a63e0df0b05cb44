/*
 * Answers the user's language questions from the Linux locale variables. Each call reads them
 * afresh through UserLanguages and hands the ordered list to PLinux helpers, converting between
 * the library's GBuffer and GString and std::string.
 */
#include "foundation/core/PMacLanguages.h"

#include "foundation/core/GString.h"
#include "foundation/core/GUTF8Encoding.h"
#include "foundation/core/PLinuxLanguages.h"

#include <string>
#include <vector>

namespace {

// On Linux the locale variables state the user's languages.
std::vector<std::string> UserLanguages()
{
    return PLinux::PreferredLanguages(PLinux::ReadLocaleVariables());
}

}  // namespace

void PMacGetPreferredLanguage(const GTable<GBuffer>& inAvailable, GBuffer& outLanguage)
{
    std::vector<std::string> available;
    // Each available code is taken byte for byte by its length, so it needs no terminating zero.
    for (const GBuffer& code : inAvailable)
        available.emplace_back(reinterpret_cast<const char*>(code.GetData()), size_t(code.GetLength()));
    const std::string chosen = PLinux::ChooseLanguage(UserLanguages(), available);
    outLanguage.SetBytes(chosen.data(), int32(chosen.size()));
}

bool PMacUseJapaneseScript()
{
    return PLinux::PrefersJapanese(UserLanguages());
}

void PMacGetFirstPreferredLanguage(GString& outLanguage)
{
    const std::vector<std::string> languages = UserLanguages();
    // With no language stated, the answer is empty text rather than a default.
    const std::string first = languages.empty() ? std::string() : languages.front();
    outLanguage = GString(first.data(), int(first.size()), GUTF8Encoding::GetDefault(), GString::kToUnicode);
    outLanguage.MakeUnicode();
}
