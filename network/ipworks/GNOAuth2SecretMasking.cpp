#include "network/ipworks/GNOAuth2SecretMasking.h"

#include <cctype>
#include <cstring>

namespace {

constexpr const char* kMaskMark = "<REDACTED>";
constexpr const char* kSecretWords[] = {"code", "secret", "_token"};
constexpr const char* kMaskedHeaders[] = {"set-cookie", "cookie", "authorization"};

bool IsMaskingBlank(char inCharacter)
{
    return inCharacter == ' ' || (inCharacter >= '\t' && inCharacter <= '\r');
}

bool IsBlankOrTab(char inCharacter)
{
    return inCharacter == ' ' || inCharacter == '\t';
}

bool IsMaskingLineEnd(char inCharacter)
{
    return inCharacter == '\r' || inCharacter == '\n';
}

// Whether inWord (lower case) stands at inAt, in any case.
bool WordAt(const std::string& inText, std::size_t inAt, const char* inWord)
{
    const std::size_t length = std::strlen(inWord);
    if (inText.size() - inAt < length)
        return false;
    for (std::size_t i = 0; i < length; ++i) {
        if (std::tolower(static_cast<unsigned char>(inText[inAt + i])) != inWord[i])
            return false;
    }
    return true;
}

// Whether [inBegin, inEnd) of the text holds a secret-bearing word.
bool NamesASecret(const std::string& inText, std::size_t inBegin, std::size_t inEnd)
{
    for (std::size_t at = inBegin; at < inEnd; ++at) {
        for (const char* word : kSecretWords) {
            if (at + std::strlen(word) <= inEnd && WordAt(inText, at, word))
                return true;
        }
    }
    return false;
}

std::size_t SkipWhile(const std::string& inText, std::size_t inAt, bool (*inSkipped)(char))
{
    while (inAt < inText.size() && inSkipped(inText[inAt]))
        ++inAt;
    return inAt;
}

// Where the JSON string value that starts after inAt ends (at its closing quote), or npos: an
// escape takes the character after the backslash, but never a line end.
std::size_t JsonValueEnd(const std::string& inText, std::size_t inAt)
{
    while (inAt < inText.size() && inText[inAt] != '"') {
        if (inText[inAt] == '\\') {
            if (inAt + 1 >= inText.size() || IsMaskingLineEnd(inText[inAt + 1]))
                return std::string::npos;
            ++inAt;
        }
        ++inAt;
    }
    return inAt < inText.size() ? inAt : std::string::npos;
}

// Where the string value of the member whose name ends at the quote inNameEnd opens (its quote),
// or npos when no colon and string value follow.
std::size_t JsonValueStart(const std::string& inText, std::size_t inNameEnd)
{
    const std::size_t colon = SkipWhile(inText, inNameEnd + 1, IsMaskingBlank);
    if (colon >= inText.size() || inText[colon] != ':')
        return std::string::npos;
    const std::size_t open = SkipWhile(inText, colon + 1, IsMaskingBlank);
    return open < inText.size() && inText[open] == '"' ? open : std::string::npos;
}

// "name": "value" with a secret-bearing name: the value between its quotes.
std::string MaskJsonMemberValues(const std::string& inText)
{
    std::string masked;
    std::size_t copied = 0;
    std::size_t nameStart = inText.find('"');
    while (nameStart != std::string::npos) {
        const std::size_t nameEnd = inText.find('"', nameStart + 1);
        if (nameEnd == std::string::npos)
            break;
        // Without a member here, the quote that ended the name may open the next one.
        std::size_t next = nameEnd;
        if (NamesASecret(inText, nameStart + 1, nameEnd)) {
            const std::size_t open = JsonValueStart(inText, nameEnd);
            const std::size_t close =
                open == std::string::npos ? std::string::npos : JsonValueEnd(inText, open + 1);
            if (close != std::string::npos) {
                masked.append(inText, copied, open + 1 - copied).append(kMaskMark);
                copied = close;
                next = close + 1;
            }
        }
        nameStart = inText.find('"', next);
    }
    return masked.append(inText, copied, std::string::npos);
}

bool EndsParameterName(char inCharacter)
{
    return inCharacter == '&' || inCharacter == '=' || IsMaskingBlank(inCharacter);
}

bool InParameterName(char inCharacter)
{
    return !EndsParameterName(inCharacter);
}

bool InParameterValue(char inCharacter)
{
    return inCharacter != '&' && !IsMaskingLineEnd(inCharacter);
}

// name=value with a secret-bearing name (blanks may stand around "="): the value up to "&" or the
// line end.
std::string MaskParameterValues(const std::string& inText)
{
    std::string masked;
    std::size_t copied = 0;
    std::size_t at = 0;
    while (at < inText.size()) {
        if (EndsParameterName(inText[at])) {
            ++at;
            continue;
        }
        const std::size_t nameEnd = SkipWhile(inText, at, InParameterName);
        const std::size_t equals = SkipWhile(inText, nameEnd, IsBlankOrTab);
        if (equals < inText.size() && inText[equals] == '=' && NamesASecret(inText, at, nameEnd)) {
            const std::size_t value = SkipWhile(inText, equals + 1, IsBlankOrTab);
            masked.append(inText, copied, value - copied).append(kMaskMark);
            copied = SkipWhile(inText, value, InParameterValue);
            at = copied;
        } else {
            at = nameEnd;
        }
    }
    return masked.append(inText, copied, std::string::npos);
}

// "Authorization:", "Cookie:" or "Set-Cookie:" (blanks before the colon, one after it kept): the
// rest of the line.
std::string MaskHeaderValues(const std::string& inText)
{
    std::string masked;
    std::size_t copied = 0;
    for (std::size_t at = 0; at < inText.size(); ++at) {
        for (const char* header : kMaskedHeaders) {
            if (!WordAt(inText, at, header))
                continue;
            const std::size_t colon = SkipWhile(inText, at + std::strlen(header), IsBlankOrTab);
            if (colon >= inText.size() || inText[colon] != ':')
                continue;
            std::size_t value = colon + 1;
            if (value < inText.size() && IsBlankOrTab(inText[value]))
                ++value;
            masked.append(inText, copied, value - copied).append(kMaskMark);
            copied = value;
            while (copied < inText.size() && !IsMaskingLineEnd(inText[copied]))
                ++copied;
            at = copied;
            break;
        }
    }
    return masked.append(inText, copied, std::string::npos);
}

}  // namespace

std::string GNMaskOAuth2Secrets(const std::string& inMessage)
{
    return MaskHeaderValues(MaskParameterValues(MaskJsonMemberValues(inMessage)));
}
