#pragma once

#include <string>

// How a query's "submitId" reads, as the JSON bodies read it: a whole number or refused, never
// rounded or cut to another submit's id.
enum class QuerySubmitId {
    kNoNumber,  // no digit at all ("abc", empty): as if it were missing
    kWhole,     // a whole decimal number within int, optionally signed: submitId holds it
    kRefused,   // any other number ("41.9", "41xyz", " 41", "4294967297")
};
QuerySubmitId ParseSubmitId(const std::string& text, int& submitId);
