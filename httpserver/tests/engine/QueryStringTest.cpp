/*
 * Table tests for the query-string helpers. parse_query splits on '&' and the first '=', drops
 * empty names, and keeps duplicates. It fully decodes values, but of the name it only cuts the
 * part from an array marker onwards. percent_decode turns '+' into a space and always makes a byte
 * from a complete three-character escape. percent_decode_component keeps '+' and malformed escapes
 * literal. The resulting map looks up names regardless of case.
 */
#include "httpserver/engine/QueryString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// The map may hold duplicates in any order, so the entries are sorted to allow comparison with the
// expected table.
Entries sorted_entries(const SimpleWeb::HeaderMap& map)
{
    Entries entries(map.begin(), map.end());
    std::sort(entries.begin(), entries.end());
    return entries;
}

TEST(ParseQuery, Table)
{
    // Names stay encoded: "a%20b" stays as it is, and a lower-case "%5b%5d" is not taken as an
    // array marker. "x%5B%5Dy" is cut to "x".
    const std::pair<std::string, Entries> cases[] = {
        {"", {}},
        {"jobFolder=true&acceptFileTypes=pdf", {{"acceptFileTypes", "pdf"}, {"jobFolder", "true"}}},
        {"a=1&a=2", {{"a", "1"}, {"a", "2"}}},
        {"a&b=", {{"a", ""}, {"b", ""}}},
        {"=x", {}},
        {"&&", {}},
        {"a=b=c", {{"a", "b=c"}}},
        {"name[]=1", {{"name", "1"}}},
        {"name%5B%5D=1", {{"name", "1"}}},
        {"x%5B%5Dy=1", {{"x", "1"}}},
        {"name%5b%5d=1", {{"name%5b%5d", "1"}}},
        {"a%20b=c%20d", {{"a%20b", "c d"}}},
        {"v=x+y", {{"v", "x y"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sorted_entries(SimpleWeb::parse_query(c.first)), c.second) << c.first;
}

TEST(ParseQuery, LookupIgnoresCase)
{
    const auto map = SimpleWeb::parse_query("jobFolder=true&acceptFileTypes=pdf");
    ASSERT_NE(map.find("jobfolder"), map.end());
    EXPECT_EQ(map.find("jobfolder")->second, "true");
}

TEST(PercentDecode, Table)
{
    // An escape cut short by the end ("100%", "%4") stays literal. A complete escape with bad hex
    // digits still yields a byte: "%zz" gives a NUL byte.
    const std::pair<std::string, std::string> cases[] = {
        {"c%20d", "c d"},
        {"x+y", "x y"},
        {"100%", "100%"},
        {"%4", "%4"},
        {"%zz", std::string(1, '\0')},
        {"%4g", std::string(1, '\x04')},
        {"%C3%A9", "\xC3\xA9"},
        {"", ""},
        {"%41%42", "AB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SimpleWeb::percent_decode(c.first), c.second) << c.first;
}

TEST(PercentDecodeComponent, Table)
{
    // Decoding is a single pass, so "a%25%32%30" gives "a%20" rather than "a ". In "%%41" the
    // first '%' is not followed by two hex digits, so it stays literal and "%41" then decodes to
    // 'A'.
    const std::pair<std::string, std::string> cases[] = {
        {"a%20b", "a b"},   {"a+b", "a+b"},   {"a%2Bb", "a+b"},       {"%C3%A9", "\xC3\xA9"},
        {"a%23b", "a#b"},   {"a%25b", "a%b"}, {"a%25%32%30", "a%20"}, {"a%b", "a%b"},
        {"100%", "100%"},   {"%4", "%4"},     {"%zz", "%zz"},         {"%4g", "%4g"},
        {"a&b=c", "a&b=c"}, {"", ""},         {"%41%42", "AB"},       {"%%41", "%A"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SimpleWeb::percent_decode_component(c.first), c.second) << c.first;
}

TEST(StripArraySuffix, Table)
{
    // The name is cut at its last upper-case "%5B%5D" and whatever follows is dropped, so
    // "a%5B%5Db%5B%5Dc" becomes "a%5B%5Db". A lone "[" stays.
    const std::pair<std::string, std::string> cases[] = {
        {"name[]", "name"}, {"[]", ""},   {"name%5B%5D", "name"}, {"a%5B%5Db%5B%5Dc", "a%5B%5Db"},
        {"name", "name"},   {"n[", "n["}, {"%5B%5D", ""},
    };
    for (const auto& c : cases) {
        std::string name = c.first;
        SimpleWeb::strip_array_suffix(name);
        EXPECT_EQ(name, c.second) << c.first;
    }
}

}  // namespace
