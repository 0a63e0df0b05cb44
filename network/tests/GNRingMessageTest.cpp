/*
 * Ring datagrams are the marker "RRRRiiiiinnnggg", a comma, a decimal id, a comma, a decimal kind,
 * a comma and then the payload bytes. GNFormatRingMessage builds that form from a GNetworkMessage,
 * and GNParseRingMessage reads it back into one, with the sender address passed in as text. A
 * datagram that fails any check is refused, and the message it was given keeps its earlier id and
 * payload. The table cases test each way the text can be malformed, and the round trip joins the
 * two functions.
 */
#include "network/GNRingMessage.h"
#include "network/GNetworkMessage.h"
#include "network/tests/NetworkMessageText.h"
#include "network/tests/NetworkTestText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>

namespace {

TEST(RingMessage, FormatsTheMarkerIdKindAndPayload)
{
    const GBuffer datagram = GNFormatRingMessage(GNetworkMessage("abc", 7, 2));
    // The length is 15 marker bytes, plus the 5 bytes of ",7,2,", plus 3 payload bytes, giving 23.
    EXPECT_EQ(datagram.GetLength(), 23);
    EXPECT_EQ(Bytes(datagram), "RRRRiiiiinnnggg,7,2,abc");
    // A message built from two numbers alone still gets the trailing comma, followed by an empty
    // payload.
    EXPECT_EQ(Bytes(GNFormatRingMessage(GNetworkMessage(-12, 0))), "RRRRiiiiinnnggg,-12,0,");
    // The explicit length 3 keeps the NUL in the payload, and the expected string needs the length
    // 23 for the same reason.
    EXPECT_EQ(Bytes(GNFormatRingMessage(GNetworkMessage("a\0b", 3, 1, 2))),
              std::string("RRRRiiiiinnnggg,1,2,a\0b", 23));
}

TEST(RingMessage, BroadcastAddress)
{
    EXPECT_EQ(Bytes(GNBroadcastAddress()), "255.255.255.255");
}

// id, kind and payload are checked only when isRing is true; for refused datagrams they are zero
// and empty.
struct RingCase {
    const char* name;
    std::string datagram;
    bool isRing;
    int32 id;
    int32 kind;
    std::string payload;
};

class RingMessageParse : public ::testing::TestWithParam<RingCase> {};

TEST_P(RingMessageParse, ReadsOnlyWellFormedRingMessages)
{
    const RingCase& ring = GetParam();
    // A copy of exactly the datagram's bytes, so that a read past its end shows under the sanitizers.
    const std::unique_ptr<char[]> datagram(new char[ring.datagram.size()]);
    std::copy(ring.datagram.begin(), ring.datagram.end(), datagram.get());
    // These sentinel values show that a refused datagram leaves the message unchanged.
    GNetworkMessage message("untouched", 99, 98);
    ASSERT_EQ(
        GNParseRingMessage(datagram.get(), static_cast<int32>(ring.datagram.size()), "192.0.2.1", message),
        ring.isRing);
    if (!ring.isRing) {
        EXPECT_EQ(message.GetID(), 99);
        EXPECT_EQ(Payload(message), "untouched");
        return;
    }
    EXPECT_EQ(message.GetID(), ring.id);
    EXPECT_EQ(message.GetKind(), ring.kind);
    EXPECT_EQ(Payload(message), ring.payload);
    EXPECT_EQ(Sender(message), "192.0.2.1");
}

// The payload is everything after the third comma, so it can hold commas and NUL bytes. Each
// number takes an optional sign and must fit in int32: -2147483648 is accepted, while 2147483648
// and -2147483649 are refused. Blanks and empty numbers are refused, and so is a missing third
// comma. The marker is matched with case, so a single upper-case letter refuses the datagram.
const RingCase kRingCases[] = {
    {"Plain", "RRRRiiiiinnnggg,7,2,abc", true, 7, 2, "abc"},
    {"EmptyPayload", "RRRRiiiiinnnggg,7,2,", true, 7, 2, ""},
    {"PayloadWithCommas", "RRRRiiiiinnnggg,1,2,a,b,,c", true, 1, 2, "a,b,,c"},
    {"BinaryPayload", std::string("RRRRiiiiinnnggg,1,2,\0\xff\0", 23), true, 1, 2,
     std::string("\0\xff\0", 3)},
    {"Signs", "RRRRiiiiinnnggg,-5,+6,x", true, -5, 6, "x"},
    {"Extremes", "RRRRiiiiinnnggg,-2147483648,2147483647,", true, std::numeric_limits<int32>::min(),
     std::numeric_limits<int32>::max(), ""},
    {"TwoCommasOnly", "RRRRiiiiinnnggg,7,2", false, 0, 0, ""},
    {"MarkerAlone", "RRRRiiiiinnnggg", false, 0, 0, ""},
    {"MarkerAndComma", "RRRRiiiiinnnggg,", false, 0, 0, ""},
    {"Short", "RRRR", false, 0, 0, ""},
    {"Empty", "", false, 0, 0, ""},
    {"OtherMarker", "RRRRiiiiinnnggG,7,2,abc", false, 0, 0, ""},
    {"NoCommaAfterMarker", "RRRRiiiiinnnggg;7,2,abc", false, 0, 0, ""},
    {"IdWithoutDigits", "RRRRiiiiinnnggg,,2,abc", false, 0, 0, ""},
    {"IdNotANumber", "RRRRiiiiinnnggg,x,2,abc", false, 0, 0, ""},
    {"BlankInId", "RRRRiiiiinnnggg, 7,2,abc", false, 0, 0, ""},
    {"KindNotANumber", "RRRRiiiiinnnggg,7,2x,abc", false, 0, 0, ""},
    {"IdTooLarge", "RRRRiiiiinnnggg,2147483648,2,abc", false, 0, 0, ""},
    {"KindTooSmall", "RRRRiiiiinnnggg,7,-2147483649,abc", false, 0, 0, ""},
    {"DigitsRunToTheEnd", "RRRRiiiiinnnggg,7", false, 0, 0, ""},
};

// Each case is named by its name field, so those names must stay unique and usable as gtest names.
INSTANTIATE_TEST_SUITE_P(Datagrams, RingMessageParse, ::testing::ValuesIn(kRingCases),
                         [](const ::testing::TestParamInfo<RingCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(RingMessage, RoundTrip)
{
    // The starting id -1 and kind 0 must both be replaced by the parsed values.
    GNetworkMessage message(-1, 0);
    const GBuffer datagram = GNFormatRingMessage(GNetworkMessage("a,b", 42, -3));
    ASSERT_TRUE(GNParseRingMessage(datagram.GetData(), datagram.GetLength(), "::1", message));
    EXPECT_EQ(message.GetID(), 42);
    EXPECT_EQ(message.GetKind(), -3);
    EXPECT_EQ(Payload(message), "a,b");
}

}  // namespace
