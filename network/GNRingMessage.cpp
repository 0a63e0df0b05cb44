/*
 * Builds and reads ring datagrams: the marker, then the message's id and kind as decimal text,
 * each followed by a comma, then its raw data. Parsing checks the marker and reads both numbers
 * before it writes anything into the message, so a rejected datagram leaves the message untouched.
 */
#include "network/GNRingMessage.h"

#include "network/GNetworkMessage.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace {

constexpr char kMarker[] = "RRRRiiiiinnnggg";
constexpr int32 kMarkerLength = sizeof(kMarker) - 1;

// Reads an optional sign, decimal digits and a comma at ioAt; on success ioAt is past the comma.
bool ReadNumber(const char* inData, int32 inLength, int32& ioAt, int32& outValue)
{
    int32 at = ioAt;
    bool negative = false;
    if (at < inLength && (inData[at] == '-' || inData[at] == '+'))
        negative = inData[at++] == '-';
    const int32 digitsStart = at;
    std::int64_t value = 0;
    while (at < inLength && inData[at] >= '0' && inData[at] <= '9') {
        value = value * 10 + (inData[at++] - '0');
        // Stops once the magnitude passes 2147483648, so a long run of digits cannot overflow.
        // That one extra value is kept for "-2147483648", and the check after the sign rejects it
        // when it has no minus.
        if (value > std::int64_t(std::numeric_limits<int32>::max()) + 1)
            return false;
    }
    // At least one digit and a comma right after the digits are required. "5," and "+5," give 5,
    // while "5", "," and "-," fail.
    if (at == digitsStart || at >= inLength || inData[at] != ',')
        return false;
    value = negative ? -value : value;
    if (value > std::numeric_limits<int32>::max())
        return false;
    outValue = static_cast<int32>(value);
    ioAt = at + 1;
    return true;
}

}  // namespace

const GBuffer& GNBroadcastAddress()
{
    static const GBuffer sAddress("255.255.255.255");
    return sAddress;
}

GBuffer GNFormatRingMessage(const GNetworkMessage& inMessage)
{
    int32 length = 0;
    const std::unique_ptr<char[]> data = inMessage.GetData(length);
    const std::string header = std::string(kMarker) + "," + std::to_string(inMessage.GetID()) + ","
                               + std::to_string(inMessage.GetKind()) + ",";
    GBuffer datagram(header.data(), static_cast<int32>(header.size()));
    datagram.Append(data.get(), length);
    return datagram;
}

bool GNParseRingMessage(const void* inData, int32 inLength, const char* inSender, GNetworkMessage& outMessage)
{
    const char* data = static_cast<const char*>(inData);
    // A length greater than the marker's guarantees that the byte checked for the comma lies
    // inside the datagram.
    if (data == nullptr || inLength <= kMarkerLength || std::memcmp(data, kMarker, kMarkerLength) != 0
        || data[kMarkerLength] != ',')
        return false;
    int32 at = kMarkerLength + 1;
    int32 id = 0;
    int32 kind = 0;
    if (!ReadNumber(data, inLength, at, id) || !ReadNumber(data, inLength, at, kind))
        return false;
    outMessage.SetIDAndKind(id, kind);
    // For "marker,5,-1,abc" this gives id 5, kind -1 and payload "abc". A datagram that ends at
    // the kind's comma gives an empty payload.
    outMessage.SetData(data + at, inLength - at);
    outMessage.SetText(inSender);
    return true;
}
