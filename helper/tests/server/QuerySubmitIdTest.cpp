// How the query routes read a "submitId": a whole number, or refused, never cut to another id.
#include "helper/server/TravokHelperServerImpl.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One case: the decoded text handed to ParseSubmitId, the QuerySubmitId it must return and the int
// it must leave behind; name becomes the test's name.
struct SubmitIdText {
    const char* name;
    std::string text;  // as the query's parser gives it, decoded
    QuerySubmitId reading;
    int submitId;  // what it reads as; -1: left as it was
};

// Shows a failing case as its text in quotes, so an empty or blank-edged input stays visible in
// the output.
void PrintTo(const SubmitIdText& text, std::ostream* out)
{
    *out << '"' << text.text << '"';
}

class QuerySubmitIds : public ::testing::TestWithParam<SubmitIdText> {};

TEST_P(QuerySubmitIds, ReadAsWholeNumbersOrRefused)
{
    // Starts at -1 so that the cases expecting -1 prove ParseSubmitId wrote nothing when it
    // refused; no case parses "-1" itself, whose result could not be told apart from that.
    int submitId = -1;
    EXPECT_EQ(ParseSubmitId(GetParam().text, submitId), GetParam().reading);
    EXPECT_EQ(submitId, GetParam().submitId);
}

// Smallest is written -2147483647 - 1 because 2147483648 alone does not fit an int. BeyondInt,
// 4294967337, is 2^32 + 41, so a reading cut to 32 bits would give 41 and must be refused instead.
// Signs, leading zeros and both int limits read as whole; blanks, fractions, exponents,
// hexadecimal and trailing text are refused; empty text, a word or a lone sign count as no number.
INSTANTIATE_TEST_SUITE_P(
    Texts, QuerySubmitIds,
    ::testing::Values(SubmitIdText{"Whole", "41", QuerySubmitId::kWhole, 41},
                      SubmitIdText{"LeadingZero", "041", QuerySubmitId::kWhole, 41},
                      SubmitIdText{"Plus", "+41", QuerySubmitId::kWhole, 41},
                      SubmitIdText{"Negative", "-2", QuerySubmitId::kWhole, -2},
                      SubmitIdText{"Largest", "2147483647", QuerySubmitId::kWhole, 2147483647},
                      SubmitIdText{"Smallest", "-2147483648", QuerySubmitId::kWhole, -2147483647 - 1},
                      SubmitIdText{"Fraction", "41.9", QuerySubmitId::kRefused, -1},
                      SubmitIdText{"WholeWithAFraction", "41.0", QuerySubmitId::kRefused, -1},
                      SubmitIdText{"TrailingText", "41xyz", QuerySubmitId::kRefused, -1},
                      SubmitIdText{"LeadingBlank", " 41", QuerySubmitId::kRefused, -1},
                      SubmitIdText{"TrailingBlank", "41 ", QuerySubmitId::kRefused, -1},
                      SubmitIdText{"Exponent", "4e1", QuerySubmitId::kRefused, -1},
                      SubmitIdText{"Hexadecimal", "0x29", QuerySubmitId::kRefused, -1},
                      SubmitIdText{"TwoSigns", "--41", QuerySubmitId::kRefused, -1},
                      SubmitIdText{"BeyondInt", "4294967337", QuerySubmitId::kRefused, -1},
                      SubmitIdText{"BeyondLong", "99999999999999999999", QuerySubmitId::kRefused, -1},
                      SubmitIdText{"Empty", "", QuerySubmitId::kNoNumber, -1},
                      SubmitIdText{"Word", "abc", QuerySubmitId::kNoNumber, -1},
                      SubmitIdText{"SignAlone", "-", QuerySubmitId::kNoNumber, -1}),
    [](const ::testing::TestParamInfo<SubmitIdText>& info) { return std::string(info.param.name); });

}  // namespace
