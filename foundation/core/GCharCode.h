#pragma once

#include "foundation/core/GRelocatable.h"
#include "foundation/core/GTypes.h"

#include <type_traits>

class GBuffer;

// One character code of a text encoding: up to 255 bytes, held in text order
// (read as a number, the first byte is the most significant). Codes of up to 11
// bytes live inside the object, longer ones in a block from GAllocator. Codes
// order by length first, then by their bytes.
class GCharCode {
public:
    static constexpr int32 kMaxLength = 255;

    GCharCode() : mLength(0), mStorage{} {}
    explicit GCharCode(uint8 inByte);
    // Two bytes in the text byte order of the platform.
    explicit GCharCode(uint16 inUnit);
    // The low inLength (0..4) bytes of inValue, most significant first; other lengths give the empty code.
    GCharCode(int32 inValue, int32 inLength);
    // More than kMaxLength bytes throw GSimpleException 40290.
    GCharCode(const void* inBytes, int32 inLength);
    explicit GCharCode(const GBuffer& inBytes);
    GCharCode(const GCharCode& inOther);
    ~GCharCode();

    GCharCode& operator=(const GCharCode& inOther);
    GCharCode& operator=(const GBuffer& inBytes);

    void SetByte(uint8 inByte);
    void SetUInt16(uint16 inUnit);
    // inLength 0..4; any other length leaves the code unchanged.
    void SetValue(int32 inValue, int32 inLength);
    // The shortest code that holds the value (0 gives the one-byte code 0x00).
    void SetValue(uint32 inValue);
    // A length of 0 or less gives the empty code.
    void SetBytes(const void* inBytes, int32 inLength);
    // The code of UTF-16 units in memory order: the two bytes of each unit exchanged.
    void SetFromUnicodeUnits(const GBuffer& inUTF16);
    void Clear();

    int32 GetLength() const { return mLength; }
    const uint8* GetData() const;
    void GetBytes(GBuffer& outBytes) const;
    // The UTF-16 units in memory order that SetFromUnicodeUnits takes.
    void GetUnicodeUnits(GBuffer& outUTF16) const;
    // The bytes as a number for lengths 1 to 4, else 0.
    uint32 GetValue() const;
    uint8 GetByte() const;
    uint16 GetUInt16() const;
    uint32 Hash() const;

    // Adds inDelta to the code read as a big-endian number of its own length (wrapping).
    GCharCode& operator+=(int32 inDelta);

    // Difference of the values (empty and long codes count as 0), wrapping in 32 bits.
    static int32 Compare(const GCharCode& inA, const GCharCode& inB);

private:
    static constexpr int32 kInlineCapacity = 11;

    bool IsLong() const { return mLength > kInlineCapacity; }
    uint8* MutableData();
    uint8* Resize(int32 inLength);
    void StoreBigEndian(uint32 inValue, int32 inLength);

    uint8 mLength;
    uint8 mStorage[kInlineCapacity];  // the bytes, or the address of the block of a long code
};

// A long code only points to its block: tables may move codes bytewise.
template <>
struct GIsRelocatable<GCharCode> : std::true_type {};

bool operator==(const GCharCode& inA, const GCharCode& inB);
inline bool operator!=(const GCharCode& inA, const GCharCode& inB)
{
    return !(inA == inB);
}
bool operator<(const GCharCode& inA, const GCharCode& inB);
bool operator<=(const GCharCode& inA, const GCharCode& inB);
inline bool operator>(const GCharCode& inA, const GCharCode& inB)
{
    return !(inA <= inB);
}
inline bool operator>=(const GCharCode& inA, const GCharCode& inB)
{
    return !(inA < inB);
}
