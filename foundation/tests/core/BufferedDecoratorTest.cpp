#include "foundation/tests/core/StreamTestSupport.h"

#include "foundation/core/GBufferedInStreamDecorator.h"
#include "foundation/core/GMemoryInStream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using streamtest::Bytes;
using streamtest::ReadAll;
using streamtest::ReadText;

namespace {

// One step of a script run against a decorator with block size 4 over "abcdefghij".
struct Step {
    char op;  // 'r' read, 'u' unread, 'm' mark, 'z' reset to mark
    int count;
    std::string text;  // expected bytes of a read ("<end>" for -1)
    int result;        // expected result of unread / reset
};

struct Script {
    const char* name;
    std::vector<Step> steps;
};

void RunScript(const Script& script)
{
    const GBuffer data = Bytes("abcdefghij");
    GMemoryInStream source(data);
    GBufferedInStreamDecorator stream(source, 4);
    for (size_t i = 0; i < script.steps.size(); ++i) {
        const Step& step = script.steps[i];
        SCOPED_TRACE(std::string(script.name) + " step " + std::to_string(i));
        switch (step.op) {
        case 'r':
            EXPECT_EQ(ReadText(stream, step.count), step.text);
            break;
        case 'u':
            EXPECT_EQ(stream.Unread(step.count), step.result);
            break;
        case 'm':
            stream.Mark();
            break;
        case 'z':
            EXPECT_EQ(stream.ResetToMark(), step.result);
            break;
        }
    }
}

}  // namespace

TEST(BufferedInStreamDecorator, UnreadMarkAndResetScripts)
{
    const Script scripts[] = {
        {"back across a block boundary",
         {{'r', 6, "abcdef", 0}, {'u', 5, "", 5}, {'r', 3, "bcd", 0}, {'r', 10, "efghij", 0}}},
        {"at most the previous block", {{'r', 9, "abcdefghi", 0}, {'u', 9, "", 5}, {'r', 2, "ef", 0}}},
        {"within the current block", {{'r', 2, "ab", 0}, {'u', 1, "", 1}, {'r', 2, "bc", 0}}},
        {"second unread stays in the previous block",
         {{'r', 5, "abcde", 0}, {'u', 2, "", 2}, {'u', 3, "", 3}, {'u', 1, "", 0}, {'r', 9, "abcdefghi", 0}}},
        {"before the first read", {{'u', 3, "", 0}, {'r', 3, "abc", 0}}},
        {"mark and reset repeat bytes",
         {{'r', 1, "a", 0}, {'m', 0, "", 0}, {'r', 3, "bcd", 0}, {'z', 0, "", 3}, {'r', 3, "bcd", 0}}},
        {"reset over a block boundary",
         {{'r', 3, "abc", 0}, {'m', 0, "", 0}, {'r', 4, "defg", 0}, {'z', 0, "", 4}, {'r', 5, "defgh", 0}}},
        {"unread past the mark clears it",
         {{'r', 2, "ab", 0}, {'m', 0, "", 0}, {'r', 1, "c", 0}, {'u', 3, "", 3}, {'z', 0, "", -1}}},
        {"unread inside the marked span keeps it",
         {{'m', 0, "", 0}, {'r', 3, "abc", 0}, {'u', 1, "", 1}, {'z', 0, "", 2}, {'r', 1, "a", 0}}},
        {"reset right after mark", {{'r', 2, "ab", 0}, {'m', 0, "", 0}, {'z', 0, "", 0}, {'z', 0, "", -1}}},
        {"reads to the end",
         {{'r', 10, "abcdefghij", 0}, {'r', 1, "<end>", 0}, {'u', 2, "", 2}, {'r', 5, "ij", 0}}},
        {"zero count", {{'r', 0, "<end>", 0}, {'r', 1, "a", 0}}},
    };
    for (const Script& script : scripts)
        RunScript(script);
}

TEST(BufferedInStreamDecorator, EmptySourceAndRewind)
{
    GBuffer empty;
    GBufferedInStreamDecorator stream(new GMemoryInStream(empty), 4);
    EXPECT_EQ(ReadText(stream, 3), "<end>");
    stream.Rewind();
    EXPECT_EQ(ReadText(stream, 3), "<end>");
}

TEST(BufferedInStreamDecorator, RewindStartsOverAndForgetsTheMark)
{
    const GBuffer data = Bytes("abcdefghij");
    GBufferedInStreamDecorator stream(new GMemoryInStream(data), 3);
    ReadText(stream, 5);
    stream.Mark();
    ReadText(stream, 2);
    stream.Rewind();
    EXPECT_EQ(stream.ResetToMark(), -1);
    EXPECT_EQ(stream.Unread(2), 0);
    EXPECT_EQ(ReadAll(stream, 4), "abcdefghij");
}

TEST(BufferedInStreamDecorator, CloneContinuesAtTheSamePlace)
{
    const GBuffer data = Bytes("abcdefghijklmnop");
    GBufferedInStreamDecorator stream(new GMemoryInStream(data), 4);
    ReadText(stream, 6);
    stream.Unread(3);
    stream.Mark();
    std::unique_ptr<GInStream> clone(stream.Clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(ReadAll(*clone, 5), "defghijklmnop");
    EXPECT_EQ(ReadAll(stream, 3), "defghijklmnop");
    auto* buffered = dynamic_cast<GBufferedInStream*>(clone.get());
    ASSERT_NE(buffered, nullptr);
    EXPECT_EQ(buffered->ResetToMark(), 8);
}

TEST(BufferedInStreamDecorator, BaseSkipReadsThroughTheBlocks)
{
    const GBuffer data = Bytes("abcdefghij");
    GBufferedInStreamDecorator stream(new GMemoryInStream(data), 4);
    EXPECT_EQ(stream.Skip(7), 7);
    EXPECT_EQ(stream.Unread(2), 2);
    EXPECT_EQ(stream.Skip(100), 5);
}
