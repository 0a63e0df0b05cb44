// The names of a name listing paired with the lines of a long listing that end with them.
#include "crashreporter/ftp/GNFtpNameMatcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

GTable<GBuffer> Table(const std::vector<std::string>& inTexts)
{
    GTable<GBuffer> table;
    for (const std::string& text : inTexts)
        table.Append(GBuffer(text.data(), int32(text.size())));
    return table;
}

struct MatchCase {
    const char* name;
    std::vector<std::string> names;  // in the order they take their lines
    std::vector<int32> preferred;
    std::vector<std::string> lines;
    std::vector<int32> taken;
};

class FtpNameMatching : public ::testing::TestWithParam<MatchCase> {};

TEST_P(FtpNameMatching, GivesEachNameTheLineItEndsWithOnce)
{
    const MatchCase& c = GetParam();
    const GTable<GBuffer> names = Table(c.names);
    const GTable<GBuffer> lines = Table(c.lines);
    GNFtpNameMatcher matcher(names, lines);
    std::vector<int32> taken;
    for (int32 i = 0; i < names.GetCount(); ++i)
        taken.push_back(matcher.Take(i, c.preferred[std::size_t(i)]));
    EXPECT_EQ(taken, c.taken);
}

const MatchCase kMatchCases[] = {
    {"OwnPlaceFirst", {"a.txt", "a.txt"}, {1, 0}, {"-rw 1 a.txt", "-rw 2 a.txt"}, {1, 0}},
    {"FirstFreeLineElsewhere", {"b"}, {5}, {"x a", "x b", "y b"}, {1}},
    {"PreferredLineOfAnotherName", {"c"}, {0}, {"x d", "x c"}, {1}},
    {"EachLineOnce", {"b", "b", "b"}, {-1, -1, -1}, {"x b", "y b"}, {0, 1, -1}},
    {"NameEndingALongerOneTakesWhatIsLeft", {"ab", "b"}, {-1, -1}, {"x b", "x ab"}, {1, 0}},
    {"WholeLine", {"plain"}, {-1}, {"plain"}, {0}},
    {"LongerThanTheLine", {"long name"}, {0}, {"name"}, {-1}},
    {"EmptyName", {""}, {0}, {"x"}, {-1}},
    {"EmptyLine", {"x"}, {0}, {""}, {-1}},
    {"NoLines", {"a"}, {0}, {}, {-1}},
    {"BytesBeyondASCII", {"caf\xC3\xA9"}, {-1}, {"x cafe", "x caf\xC3\xA9"}, {1}},
};

INSTANTIATE_TEST_SUITE_P(Listings, FtpNameMatching, ::testing::ValuesIn(kMatchCases),
                         [](const ::testing::TestParamInfo<MatchCase>& info) { return info.param.name; });

constexpr int32 kListed = 8000;

// 8,000 names against 8,000 lines: compared with every line, as before, that made 64 million pairs
// (about two minutes); a name is now compared only with the lines that end with it.
TEST(FtpNameMatcher, ComparesANameOnlyWithTheLinesThatEndWithIt)
{
    std::vector<std::string> names;
    std::vector<std::string> unmatched;
    std::vector<std::string> reversed;
    for (int32 i = 0; i < kListed; ++i) {
        names.push_back("name-" + std::to_string(i) + ".bin");
        unmatched.push_back("-rw-r--r-- 1 u g 5 Jan 05 12:00 other-" + std::to_string(i) + ".dat");
        reversed.push_back("-rw-r--r-- 1 u g 5 Jan 05 12:00 name-" + std::to_string(kListed - 1 - i)
                           + ".bin");
    }
    const GTable<GBuffer> nameTable = Table(names);

    const GTable<GBuffer> unmatchedLines = Table(unmatched);
    GNFtpNameMatcher none(nameTable, unmatchedLines);
    for (int32 i = 0; i < kListed; ++i)
        EXPECT_EQ(none.Take(i, i), -1);
    EXPECT_LE(none.GetComparisons(), kListed);

    // Every name's line stands elsewhere than its own place.
    const GTable<GBuffer> reversedLines = Table(reversed);
    GNFtpNameMatcher elsewhere(nameTable, reversedLines);
    for (int32 i = 0; i < kListed; ++i)
        EXPECT_EQ(elsewhere.Take(i, i), kListed - 1 - i);
    EXPECT_LE(elsewhere.GetComparisons(), 2 * kListed);
}

}  // namespace
