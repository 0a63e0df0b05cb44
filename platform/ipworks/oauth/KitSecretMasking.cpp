#include "platform/ipworks/oauth/KitSecretMasking.h"

namespace IPWorksKit::OAuth {

std::string MaskSecrets(const std::string& inText, const std::vector<std::string>& inSecrets)
{
    static const std::string kMark = "<REDACTED>";
    // Where each secret occurs next, searched again only once the masking has passed it.
    std::vector<std::size_t> next(inSecrets.size());
    for (std::size_t i = 0; i < inSecrets.size(); ++i)
        next[i] = inSecrets[i].empty() ? std::string::npos : inText.find(inSecrets[i]);
    std::string masked;
    std::size_t copied = 0;
    for (;;) {
        std::size_t first = std::string::npos;
        std::size_t length = 0;
        for (std::size_t i = 0; i < inSecrets.size(); ++i) {
            if (next[i] != std::string::npos && next[i] < copied)
                next[i] = inText.find(inSecrets[i], copied);
            if (next[i] == std::string::npos)
                continue;
            if (next[i] < first || (next[i] == first && inSecrets[i].size() > length)) {
                first = next[i];
                length = inSecrets[i].size();
            }
        }
        if (first == std::string::npos)
            break;
        masked.append(inText, copied, first - copied).append(kMark);
        copied = first + length;
    }
    return masked.append(inText, copied, std::string::npos);
}

}  // namespace IPWorksKit::OAuth
