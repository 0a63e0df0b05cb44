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
        EscapeCase{"OtherGeneralPunctuationIsText", "a\xE2\x80\xA6z", "a\xE2\x80\xA6z"},
        // Characters that reorder the text around them ("...RETROPER" shown for "REPORTER..." after
        // U+202E), and the byte-order mark, which shows nothing.
        EscapeCase{"ArabicLetterMark", "a\xD8\x9Cz", "a\\xD8\\x9Cz"},
        EscapeCase{"LeftToRightMark", "a\xE2\x80\x8Ez", "a\\xE2\\x80\\x8Ez"},
        EscapeCase{"RightToLeftMark", "a\xE2\x80\x8Fz", "a\\xE2\\x80\\x8Fz"},
        EscapeCase{"LeftToRightEmbedding", "a\xE2\x80\xAAz", "a\\xE2\\x80\\xAAz"},
        EscapeCase{"RightToLeftEmbedding", "a\xE2\x80\xABz", "a\\xE2\\x80\\xABz"},
        EscapeCase{"PopDirectionalFormatting", "a\xE2\x80\xACz", "a\\xE2\\x80\\xACz"},
        EscapeCase{"LeftToRightOverride", "a\xE2\x80\xADz", "a\\xE2\\x80\\xADz"},
        EscapeCase{"RightToLeftOverride", "a\xE2\x80\xAEz", "a\\xE2\\x80\\xAEz"},
        EscapeCase{"LeftToRightIsolate", "a\xE2\x81\xA6z", "a\\xE2\\x81\\xA6z"},
        EscapeCase{"RightToLeftIsolate", "a\xE2\x81\xA7z", "a\\xE2\\x81\\xA7z"},
        EscapeCase{"FirstStrongIsolate", "a\xE2\x81\xA8z", "a\\xE2\\x81\\xA8z"},
        EscapeCase{"PopDirectionalIsolate", "a\xE2\x81\xA9z", "a\\xE2\\x81\\xA9z"},
        EscapeCase{"ByteOrderMark", "a\xEF\xBB\xBFz", "a\\xEF\\xBB\\xBFz"},
        // Their neighbours in the code charts are text, and so is the zero width joiner (emoji use it).
        EscapeCase{"NeighboursAreText",
                   "\xD8\x9B \xD8\x9D \xE2\x80\xAF \xE2\x81\xA0 \xEF\xBB\xBE \xE2\x80\x8D",
                   "\xD8\x9B \xD8\x9D \xE2\x80\xAF \xE2\x81\xA0 \xEF\xBB\xBE \xE2\x80\x8D"}),
    [](const ::testing::TestParamInfo<EscapeCase>& info) { return info.param.name; });

}  // namespace
