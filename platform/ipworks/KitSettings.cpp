/*
 * Keeps a component's named settings as setter and getter pairs in a map ordered ignoring ASCII
 * case, and applies configuration texts to them. AddBool, AddInt and AddText bind a setting to a
 * caller's variable by reference, so that variable must outlive the Settings. Apply splits each
 * text at its first "=" and then either reads or writes the entry.
 */
#include "platform/ipworks/KitSettings.h"

#include "platform/ipworks/IPWorks.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace IPWorksKit {

namespace {

char LowerASCII(char inCharacter)
{
    // The cast keeps std::tolower defined for bytes above 127 where char is signed.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(inCharacter)));
}

bool EqualIgnoringCase(const std::string& inLeft, const char* inRight)
{
    const std::string right(inRight);
    return inLeft.size() == right.size()
           && std::equal(inLeft.begin(), inLeft.end(), right.begin(),
                         [](char a, char b) { return LowerASCII(a) == LowerASCII(b); });
}

}  // namespace

bool Settings::LessIgnoringCase::operator()(const std::string& inLeft, const std::string& inRight) const
{
    // With this order "Timeout" and "TIMEOUT" are one key, so lookups and Add reach the same
    // entry.
    return std::lexicographical_compare(inLeft.begin(), inLeft.end(), inRight.begin(), inRight.end(),
                                        [](char a, char b) { return LowerASCII(a) < LowerASCII(b); });
}

void Settings::Add(const std::string& inName, Setter inSetter, Getter inGetter)
{
    // Replaces the functions of an existing entry; the map keeps the key's first spelling.
    mEntries[inName] = Entry{std::move(inSetter), std::move(inGetter)};
}

void Settings::AddBool(const std::string& inName, bool& ioTarget)
{
    Add(
        inName,
        [&ioTarget](const std::string& inValue) {
            return ParseBool(inValue, ioTarget) ? int(IPWORKS_OK) : int(IPWORKS_ERROR_INVALID_VALUE);
        },
        [&ioTarget] { return std::string(ioTarget ? "True" : "False"); });
}

bool Settings::ParseBool(const std::string& inValue, bool& outValue)
{
    // "TRUE" and "1" give true; "yes" returns false and leaves outValue unchanged.
    if (EqualIgnoringCase(inValue, "true") || inValue == "1")
        outValue = true;
    else if (EqualIgnoringCase(inValue, "false") || inValue == "0")
        outValue = false;
    else
        return false;
    return true;
}

void Settings::AddInt(const std::string& inName, int& ioTarget)
{
    Add(
        inName,
        [&ioTarget](const std::string& inValue) {
            int value = 0;
            const char* end = inValue.data() + inValue.size();
            // from_chars takes an optional minus sign but no plus or spaces: "12x" stops early,
            // "99999999999" overflows, and both leave ioTarget unchanged.
            auto [stop, error] = std::from_chars(inValue.data(), end, value);
            if (inValue.empty() || error != std::errc() || stop != end)
                return int(IPWORKS_ERROR_INVALID_VALUE);
            ioTarget = value;
            return int(IPWORKS_OK);
        },
        [&ioTarget] { return std::to_string(ioTarget); });
}

void Settings::AddText(const std::string& inName, std::string& ioTarget)
{
    Add(
        inName,
        [&ioTarget](const std::string& inValue) {
            ioTarget = inValue;
            return int(IPWORKS_OK);
        },
        [&ioTarget] { return ioTarget; });
}

int Settings::Apply(const std::string& inText, std::string& outAnswer, std::string& outError) const
{
    const std::string::size_type equals = inText.find('=');
    // With no "=" the whole text is the name; "A=b=c" names A with the value "b=c".
    const std::string name = inText.substr(0, equals);
    const auto found = mEntries.find(name);
    if (found == mEntries.end()) {
        outError = "Unknown setting: " + name;
        return IPWORKS_ERROR_UNKNOWN_SETTING;
    }
    if (equals == std::string::npos) {
        // A bare name reads through the getter and never calls the setter.
        outAnswer = found->second.get();
        return IPWORKS_OK;
    }
    const std::string value = inText.substr(equals + 1);
    const int result = found->second.set(value);
    if (result != IPWORKS_OK)
        outError = "Invalid value for " + name + ": " + value;
    return result;
}

}  // namespace IPWorksKit
