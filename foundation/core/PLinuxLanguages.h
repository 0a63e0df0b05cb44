#pragma once

#include <string>
#include <vector>

// The user's preferred languages as the locale variables state them.
namespace PLinux {

// The locale variables as read from the environment; null or empty means unset.
struct LocaleVariables {
    const char* language = nullptr;    // LANGUAGE
    const char* lcAll = nullptr;       // LC_ALL
    const char* lcMessages = nullptr;  // LC_MESSAGES
    const char* lang = nullptr;        // LANG
};

LocaleVariables ReadLocaleVariables();

// Preferred language names ("fr_CH", "de") in order; empty for the C locale.
std::vector<std::string> PreferredLanguages(const LocaleVariables& variables);

// The first available code whose first two letters start a preferred language; "enUS" when none.
std::string ChooseLanguage(const std::vector<std::string>& preferred,
                           const std::vector<std::string>& available);

// True when the first preferred language is Japanese.
bool PrefersJapanese(const std::vector<std::string>& preferred);

}  // namespace PLinux
