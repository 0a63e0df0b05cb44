// libFuzzer target: the texts of an OAuth 2 exchange that come from outside. Each input is read as
// a token response (the record, or the network error for an unusable one), as a redirect's query,
// and as a log line to mask. Masking once recursed per character: long inputs stay in the run (see
// the seeds), and the masked line keeps whatever has no secret-bearing name.

#include "foundation/core/GBuffer.h"
#include "foundation/services/GBasicFrameworkSteps.h"
#include "network/GNException.h"
#include "network/ipworks/GNOAuth2SecretMasking.h"
#include "network/ipworks/GNOAuth2Texts.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Check(bool inCondition)
{
    if (!inCondition)
        std::abort();
}

void ReadTokenResponse(const std::string& inBody)
{
    constexpr int64 kNow = 1700000000000000;
    try {
        const GNOAuth2Token token =
            GNParseOAuth2TokenResponse(GBuffer(inBody.data(), static_cast<int32>(inBody.size())), kNow,
                                       GString("old"), GString("asked"));
        Check(!token.accessToken.IsEmpty());
        Check(token.expiry >= kNow);
    } catch (const GNException& e) {
        Check(e.GetID() == GNErrorID::kOAuthInvalidData);
    }
}

}  // namespace

// The token's texts are read as UTF-8 through the foundation's encodings.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    GBasicFrameworkSteps::InstallEncodings();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* inData, std::size_t inSize)
{
    const std::string input(reinterpret_cast<const char*>(inData), inSize);
    ReadTokenResponse(input);
    for (const auto& pair : GNSplitOAuth2Query(input))
        Check(pair.first.size() + pair.second.size() <= input.size());
    const std::string masked = GNMaskOAuth2Secrets(input);
    if (input.find('"') == std::string::npos && input.find('=') == std::string::npos
        && input.find(':') == std::string::npos)
        Check(masked == input);
    return 0;
}
