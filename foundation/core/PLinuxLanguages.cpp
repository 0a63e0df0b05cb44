#include "foundation/core/PLinuxLanguages.h"

#include <cctype>
#include <cstdlib>
#include <sstream>

namespace PLinux {

namespace {

bool IsSet(const char* value)
{
    return value && *value;
}

// "fr_CH.UTF-8@euro" -> "fr_CH": the codeset and modifier say nothing about the language.
std::string StripCodesetAndModifier(const std::string& name)
{
    return name.substr(0, name.find_first_of(".@"));
}

bool IsCLocale(const std::string& name)
{
    const std::string base = StripCodesetAndModifier(name);
    return base.empty() || base == "C" || base == "POSIX";
}

std::string LowerTwoLetters(const std::string& name)
{
    std::string prefix = name.substr(0, 2);
    for (char& c : prefix)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return prefix;
}

// The locale that decides the language of messages: LC_ALL, then LC_MESSAGES, then LANG.
std::string MessagesLocale(const LocaleVariables& variables)
{
    for (const char* value : {variables.lcAll, variables.lcMessages, variables.lang})
        if (IsSet(value))
            return value;
    return std::string();
}

}  // namespace

LocaleVariables ReadLocaleVariables()
{
    LocaleVariables variables;
    variables.language = std::getenv("LANGUAGE");
    variables.lcAll = std::getenv("LC_ALL");
    variables.lcMessages = std::getenv("LC_MESSAGES");
    variables.lang = std::getenv("LANG");
    return variables;
}

// As gettext does: LANGUAGE lists the languages in order but counts only when the
// messages locale is not C; otherwise that locale alone names the language.
std::vector<std::string> PreferredLanguages(const LocaleVariables& variables)
{
    std::vector<std::string> languages;
    const std::string locale = MessagesLocale(variables);
    if (IsCLocale(locale))
        return languages;
    if (IsSet(variables.language)) {
        std::istringstream list(variables.language);
        std::string entry;
        while (std::getline(list, entry, ':'))
            if (!IsCLocale(entry))
                languages.push_back(StripCodesetAndModifier(entry));
    }
    if (languages.empty())
        languages.push_back(StripCodesetAndModifier(locale));
    return languages;
}

std::string ChooseLanguage(const std::vector<std::string>& preferred,
                           const std::vector<std::string>& available)
{
    for (const std::string& language : preferred) {
        if (language.size() < 2)
            continue;
        const std::string prefix = LowerTwoLetters(language);
        for (const std::string& code : available)
            if (code.size() >= 2 && code.compare(0, 2, prefix) == 0)
                return code;
    }
    return "enUS";
}

bool PrefersJapanese(const std::vector<std::string>& preferred)
{
    return !preferred.empty() && preferred.front().size() >= 2 && LowerTwoLetters(preferred.front()) == "ja";
}

}  // namespace PLinux
