/*
 * Checks that a network message keeps its id, kind, data and text: data keeps every byte including
 * zeros, null texts turn into empty ones, and copies and assignments own their bytes. Data and
 * Text take one byte more than the length a getter reports, so each expectation also checks the
 * zero byte the getter adds after the content.
 */
#include "network/GNetworkMessage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The bytes a getter hands out, with the zero byte it adds.
std::string Data(const GNetworkMessage& inMessage)
{
    // Starting at -1 turns a length the getter never set into an empty string, which fails the
    // comparison.
    int32 length = -1;
    const std::unique_ptr<char[]> data = inMessage.GetData(length);
    return std::string(data.get(), static_cast<std::size_t>(length) + 1);
}

std::string Text(const GNetworkMessage& inMessage)
{
    int32 length = -1;
    const std::unique_ptr<char[]> text = inMessage.GetText(length);
    return std::string(text.get(), static_cast<std::size_t>(length) + 1);
}

TEST(NetworkMessage, KeepsEveryByteOfItsDataAndAddsAZeroByte)
{
    GNetworkMessage message(1, 2);
    // The count returned is the five bytes given, the zero in the middle included.
    EXPECT_EQ(message.SetData("ab\0cd", 5), 5);
    EXPECT_EQ(Data(message), std::string("ab\0cd\0", 6));
}

TEST(NetworkMessage, NullTextsGiveEmptyData)
{
    GNetworkMessage message("abc", 1, 2);
    // The cast gives nullptr the type of a C text for SetData.
    EXPECT_EQ(message.SetData(static_cast<const char*>(nullptr)), 0);
    EXPECT_EQ(Data(message), std::string("\0", 1));
    message.SetText(nullptr);
    EXPECT_EQ(Text(message), std::string("\0", 1));
}

TEST(NetworkMessage, MessageWithOnlyIdAndKindHasEmptyDataAndText)
{
    const GNetworkMessage message(-1, 0);
    EXPECT_EQ(message.GetID(), -1);
    EXPECT_EQ(message.GetKind(), 0);
    EXPECT_EQ(Data(message), std::string("\0", 1));
    EXPECT_EQ(Text(message), std::string("\0", 1));
}

TEST(NetworkMessage, CopyOwnsItsBytesAndOutlivesItsSource)
{
    auto source = std::make_unique<GNetworkMessage>("payload", 7, 3);
    source->SetText("10.0.0.1");
    GNetworkMessage copy(*source);
    GNetworkMessage assigned(0, 0);
    assigned.SetData("old");
    assigned = *source;
    // Changing the source after copying shows that the copy shares none of its bytes.
    source->SetData("changed");
    EXPECT_EQ(Data(copy), std::string("payload\0", 8));
    // Destroying the source before reading the copies shows that they do not depend on its memory.
    source.reset();
    for (const GNetworkMessage* message : {&copy, &assigned}) {
        EXPECT_EQ(message->GetID(), 7);
        EXPECT_EQ(message->GetKind(), 3);
        EXPECT_EQ(Data(*message), std::string("payload\0", 8));
        EXPECT_EQ(Text(*message), std::string("10.0.0.1\0", 9));
    }
}

}  // namespace
