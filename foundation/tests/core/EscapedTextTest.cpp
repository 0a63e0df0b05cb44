// Bytes made fit for a message line: what a terminal or a log reader would act on is escaped.
#include "foundation/core/PMacFileSystemSupport.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct EscapeCase {
    const char* name;
    std::string bytes;
    std::string shown;
};

void PrintTo(const EscapeCase& c, std::ostream* out)
{
    *out << c.name;
}

class EscapedTextTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapedTextTest, Escapes)
{
    EXPECT_EQ(PMacFileSupport::EscapedText(GetParam().bytes), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, EscapedTextTest,
    ::testing::Values(
        EscapeCase{"PlainText", "no such display", "no such display"},
        EscapeCase{"LettersBeyondAscii", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
                   "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        EscapeCase{"Backslash", "a\\b", "a\\\\b"},
        EscapeCase{"C0ControlsAndDelete", "a\nb\x1B[2Jc\x7F", "a\\x0Ab\\x1B[2Jc\\x7F"},
        EscapeCase{"NoUtf8", "a\xE9z", "a\\xE9z"},
        // C1 controls: a terminal takes U+009B as the start of a control sequence, U+0085 breaks lines.
        EscapeCase{"C1ControlSequenceIntroducer",
                   "a\xC2\x9B"
                   "2Jz",
                   "a\\xC2\\x9B2Jz"},
        EscapeCase{"NextLine", "a\xC2\x85z", "a\\xC2\\x85z"},
        EscapeCase{"FirstAndLastC1", "\xC2\x80\xC2\x9F", "\\xC2\\x80\\xC2\\x9F"},
        EscapeCase{"NoBreakSpaceIsText", "a\xC2\xA0z", "a\xC2\xA0z"},
        EscapeCase{"LineSeparator", "a\xE2\x80\xA8z", "a\\xE2\\x80\\xA8z"},
        EscapeCase{"ParagraphSeparator", "a\xE2\x80\xA9z", "a\\xE2\\x80\\xA9z"},
        EscapeCase{"OtherGeneralPunctuationIsText", "a\xE2\x80\xA6z", "a\xE2\x80\xA6z"}),
    [](const ::testing::TestParamInfo<EscapeCase>& info) { return info.param.name; });

}  // namespace
