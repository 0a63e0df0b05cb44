// libFuzzer target: the OAuth component's log masking. The input's first lines (up to four) are the
// secrets, the rest is the text; a text without any of them comes back as it was. A secret that is
// a piece of the mark once made the masking search for ever: the fuzzer's time-out catches that.

#include "platform/ipworks/oauth/KitSecretMasking.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Check(bool inCondition)
{
    if (!inCondition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* inData, std::size_t inSize)
{
    const std::string input(reinterpret_cast<const char*>(inData), inSize);
    std::vector<std::string> secrets;
    std::size_t start = 0;
    while (secrets.size() < 4) {
        const std::size_t end = input.find('\n', start);
        if (end == std::string::npos)
            break;
        secrets.push_back(input.substr(start, end - start));
        start = end + 1;
    }
    const std::string text = input.substr(start);
    const std::string masked = IPWorksKit::OAuth::MaskSecrets(text, secrets);
    bool anyInText = false;
    for (const std::string& secret : secrets)
        anyInText = anyInText || (!secret.empty() && text.find(secret) != std::string::npos);
    Check(anyInText || masked == text);
    return 0;
}
