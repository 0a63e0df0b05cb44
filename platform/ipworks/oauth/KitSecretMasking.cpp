#include "platform/ipworks/oauth/KitSecretMasking.h"

#include <algorithm>

namespace IPWorksKit::OAuth {

namespace {

// Notes at each place of the text the length of the longest secret that begins there. The search
// (Knuth-Morris-Pratt) reads the text once per secret whatever it holds: a plain search compares
// again from every place and takes quadratic time on a text such as "aaa...a" against "aa...ab",
// which a server can send.
void NoteOccurrences(const std::string& inText, const std::string& inSecret,
                     std::vector<std::size_t>& ioLongestAt)
{
    // border[i]: the length of the longest proper prefix of the secret's first i + 1 characters
    // that also ends them.
    std::vector<std::size_t> border(inSecret.size(), 0);
    for (std::size_t i = 1, matched = 0; i < inSecret.size(); ++i) {
        while (matched > 0 && inSecret[i] != inSecret[matched])
            matched = border[matched - 1];
        if (inSecret[i] == inSecret[matched])
            ++matched;
        border[i] = matched;
    }
    for (std::size_t i = 0, matched = 0; i < inText.size(); ++i) {
        while (matched > 0 && inText[i] != inSecret[matched])
            matched = border[matched - 1];
        if (inText[i] == inSecret[matched])
            ++matched;
        if (matched == inSecret.size()) {
            std::size_t& longest = ioLongestAt[i + 1 - matched];
            longest = std::max(longest, matched);
            matched = border[matched - 1];
        }
    }
}

}  // namespace

std::string MaskSecrets(const std::string& inText, const std::vector<std::string>& inSecrets)
{
    static const std::string kMark = "<REDACTED>";
    std::vector<std::size_t> longestAt(inText.size(), 0);
    for (const std::string& secret : inSecrets) {
        if (!secret.empty())
            NoteOccurrences(inText, secret, longestAt);
    }
    std::string masked;
    masked.reserve(inText.size());
    std::size_t at = 0;
    while (at < inText.size()) {
        if (longestAt[at] > 0) {
            masked += kMark;
            at += longestAt[at];
        } else {
            masked += inText[at++];
        }
    }
    return masked;
}

}  // namespace IPWorksKit::OAuth
