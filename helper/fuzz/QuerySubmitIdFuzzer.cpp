// libFuzzer target: the "submitId" of the query routes (selectJob, its DELETE, progress). The input
// is a query string, split and decoded as the server does; each submitId in it (in any letter case,
// as progress looks it up) and the whole input as one value are read. A value without a digit
// counts as none; one that is a whole number within int reads as that number, and printed again it
// is the value without its "+" and leading zeros; any other value is refused. Nothing but a whole
// number changes the id.

#include "helper/server/QuerySubmitId.h"
#include "httpserver/engine/HeaderMap.h"
#include "httpserver/engine/QueryString.h"

#include <algorithm>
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

bool IsAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The value as int would print it, when it is a signed run of digits within int; empty otherwise.
std::string WholeNumberText(const std::string& inText)
{
    const bool negative = !inText.empty() && inText[0] == '-';
    const std::size_t first = !inText.empty() && (inText[0] == '-' || inText[0] == '+') ? 1 : 0;
    if (first == inText.size() || !std::all_of(inText.begin() + first, inText.end(), IsAsciiDigit))
        return std::string();
    std::string digits = inText.substr(std::min(inText.find_first_not_of('0', first), inText.size()));
    if (digits.empty())
        return "0";
    const std::string limit = negative ? "2147483648" : "2147483647";
    if (digits.size() > limit.size() || (digits.size() == limit.size() && digits > limit))
        return std::string();
    return negative ? "-" + digits : digits;
}

void CheckValue(const std::string& inValue)
{
    constexpr int kUntouched = -7;
    int submitId = kUntouched;
    const QuerySubmitId reading = ParseSubmitId(inValue, submitId);
    if (std::none_of(inValue.begin(), inValue.end(), IsAsciiDigit)) {
        Check(reading == QuerySubmitId::kNoNumber && submitId == kUntouched);
        return;
    }
    const std::string whole = WholeNumberText(inValue);
    if (whole.empty()) {
        Check(reading == QuerySubmitId::kRefused && submitId == kUntouched);
        return;
    }
    Check(reading == QuerySubmitId::kWhole);
    Check(std::to_string(submitId) == whole);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* inData, std::size_t inSize)
{
    const std::string query(reinterpret_cast<const char*>(inData), inSize);
    for (const auto& pair : SimpleWeb::parse_query(query)) {
        if (SimpleWeb::case_insensitive_equal(pair.first, "submitId"))
            CheckValue(pair.second);
    }
    CheckValue(query);
    return 0;
}
