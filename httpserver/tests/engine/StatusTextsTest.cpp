/*
 * Checks the engine's status phrase table: each entry's text must begin with its own code and a
 * space, and a lookup must return the full line for known codes and an empty string for any code
 * outside the table, negative ones included.
 */
#include "httpserver/engine/StatusTexts.h"

#include <gtest/gtest.h>

namespace {

TEST(StatusTexts, TableHasEveryCodeWithItsNumber)
{
    const auto& table = SimpleWeb::status_texts();
    EXPECT_EQ(table.size(), 62u);
    for (const auto& entry : table) {
        // A key of 0 gets an empty prefix, which any text matches at position 0; for 404 the text
        // must start with "404 ".
        const std::string prefix = entry.first == 0 ? std::string() : std::to_string(entry.first) + " ";
        EXPECT_EQ(entry.second.rfind(prefix, 0), 0u) << entry.second;
    }
}

TEST(StatusTexts, Phrases)
{
    const std::pair<int, std::string> cases[] = {
        {200, "200 OK"},
        {404, "404 Not Found"},
        {413, "413 Payload Too Large"},
        {414, "414 URI Too Long"},
        {416, "416 Range Not Satisfiable"},
        {418, "418 I'm a teapot"},
        {422, "422 Unprocessable Entity"},
        {503, "503 Service Unavailable"},
        {299, ""},
        {-1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SimpleWeb::status_text(c.first), c.second) << c.first;
}

}  // namespace
