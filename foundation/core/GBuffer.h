#pragma once

#include "foundation/core/GRelocatable.h"
#include "foundation/core/GTypes.h"

#include <type_traits>

class GCharCode;

// The foundation's byte string. A buffer either owns a block from GAllocator
// (always with two spare bytes after the data, so a zero-terminated view costs
// nothing) or borrows memory somebody else owns and never frees it. Copies of a
// borrowing buffer borrow the same memory. Lengths, positions and capacities are
// byte counts unless an operation works in 16-bit units.
// Size overflow throws GSimpleException 40290 ("Buffer too long").
class GBuffer {
public:
    static const GBuffer EmptyBuffer;

    constexpr GBuffer() : mData(nullptr), mLength(0), mCapacity(0) {}
    GBuffer(const GBuffer& inOther);
    GBuffer(GBuffer&& inOther) noexcept;
    GBuffer(const char* inString);
    GBuffer(const void* inBytes, int32 inCount);
    // inCount of -1, or one that runs past the end, means up to the end.
    GBuffer(const GBuffer& inSource, int32 inStart, int32 inCount);
    explicit GBuffer(int inValue);
    explicit GBuffer(unsigned inValue);
    explicit GBuffer(long inValue);
    explicit GBuffer(unsigned long inValue);
    explicit GBuffer(long long inValue);
    explicit GBuffer(unsigned long long inValue);
    explicit GBuffer(double inValue);                  // AssignRealFixed
    GBuffer(const GBuffer& inFormat, double inValue);  // AssignRealFormatted
    ~GBuffer();

    GBuffer& operator=(const GBuffer& inOther);
    GBuffer& operator=(GBuffer&& inOther) noexcept;
    GBuffer& operator=(const char* inString);
    void SetBytes(const void* inBytes, int32 inCount);

    // Borrowing: the memory must outlive this buffer and every copy of it.
    // inCapacity is the number of bytes that may be read and written at inData.
    void Borrow(void* inData, int32 inLength, int32 inCapacity);
    // As Borrow; a capacity of -1 means the length.
    void Attach(void* inData, int32 inLength, int32 inCapacity = -1);
    // Borrows a zero-terminated string for reading.
    void AttachCString(const char* inString);
    GBuffer& Swap(GBuffer& ioOther) noexcept;

    void AssignInt(int32 inValue);
    void AssignUnsigned(uint32 inValue);
    void AssignInt64(int64 inValue);
    // At least inDigits digits, with leading zeros.
    void AssignIntDigits(int32 inValue, int32 inDigits);
    // Up to 15 fraction digits; scientific form for |x| >= 100000 or 0 < |x| < 0.001.
    void AssignReal(double inValue);
    // Fixed form; inDecimals below 0 or above 16 mean 16.
    void AssignRealWithDecimals(double inValue, int32 inDecimals);
    // Fixed form with up to 6 fraction digits.
    void AssignRealFixed(double inValue);
    // printf-style: inFormat holds at most one conversion of a double (%f, %e, %g, %a).
    void AssignRealFormatted(const GBuffer& inFormat, double inValue);

    int32 GetLength() const { return mLength; }
    bool IsEmpty() const { return mLength == 0; }
    // Bytes usable for data without taking a new block.
    int32 GetCapacity() const;
    bool IsOwned() const { return (mCapacity & kOwnedFlag) != 0; }
    // Room for inCount bytes of data.
    void Reserve(int32 inCount);
    // Bytes beyond the old length are not initialised.
    void SetLength(int32 inLength);
    const uint8* GetData() const { return mData; }
    // Writes go to borrowed memory when the buffer borrows.
    uint8* GetData() { return mData; }
    // Zero-terminated view; may write the spare zero bytes or copy borrowed data.
    const char* GetCString() const;
    // Zero-terminated bytes in a block of this buffer's own, safe to write in place.
    char* GetOwnedCString();

    void Append(const void* inBytes, int32 inCount);
    GBuffer& operator+=(const GBuffer& inOther);
    GBuffer& operator+=(const char* inString);
    GBuffer& operator+=(const GCharCode& inCode);
    GBuffer& AppendByte(uint8 inByte);
    // The unit is stored in machine byte order.
    GBuffer& AppendUnit(uint16 inUnit);

    // Replaces bytes [inPosition, inPosition + inCount); 0 <= inPosition, inPosition + inCount <= length.
    void Replace(int32 inPosition, int32 inCount, const void* inBytes, int32 inNewCount);
    void Replace(int32 inPosition, int32 inCount, const GBuffer& inBytes);
    void Remove(int32 inPosition, int32 inCount);
    // Every occurrence at or after inStart; inserted replacements are not searched again.
    // An empty inFind replaces nothing. True when something was replaced.
    bool ReplaceAll(int32 inStart, const GBuffer& inFind, const GBuffer& inReplacement);
    // True when inFrom occurs at or after inStart.
    bool ReplaceChar(int32 inStart, uint8 inFrom, uint8 inTo);

    // Searches return a position or -1. Wide forms count positions in 16-bit units.
    int32 Find(const GBuffer& inWhat, int32 inStart = 0, bool inWide = false) const;
    int32 FindChar(uint8 inByte, int32 inStart = 0) const;
    int32 FindUnit(uint16 inUnit, int32 inStart = 0) const;
    int32 FindFirstOf(const void* inBytes, int32 inCount, int32 inStart = 0) const;
    int32 FindFirstOfUnits(const uint16* inUnits, int32 inCount, int32 inStart = 0) const;
    int32 FindFirstNotOf(const void* inBytes, int32 inCount, int32 inStart = 0) const;
    int32 FindFirstNotOfUnits(const uint16* inUnits, int32 inCount, int32 inStart = 0) const;
    int32 FindLastChar(uint8 inByte, int32 inMaxIndex) const;
    int32 FindLastUnit(uint16 inUnit, int32 inMaxIndex) const;
    // outRange receives a copy of [inPosition, inPosition + inCount), with the substring rules.
    void GetRange(GBuffer& outRange, int32 inPosition, int32 inCount) const;

    // 32-bit MurmurHash2 of the bytes, seed 0.
    uint32 Hash() const;

    // Parsing never throws and gives 0 for text without a number; it always
    // follows the C conventions, whatever the process locale.
    int32 ToInt() const;
    int64 ToInt64() const;
    int32 ToInt32() const;
    double ToReal() const;

    friend bool operator==(const GBuffer& inA, const GBuffer& inB);
    friend bool operator<(const GBuffer& inA, const GBuffer& inB);

private:
    static constexpr uint32 kOwnedFlag = 0x80000000u;
    static constexpr uint32 kSizeMask = 0x7FFFFFFFu;

    uint32 RawCapacity() const { return mCapacity & kSizeMask; }
    void CopyBytes(const void* inBytes, int32 inCount, int32 inAvailable);
    void MoveToNewBlock(uint32 inSize);
    void FreeBlock();
    void TakeFrom(GBuffer& ioOther);
    void StoreText(const char* inText, int32 inLength);

    uint8* mData;
    int32 mLength;
    uint32 mCapacity;  // bit 31: owned; bits 0-30: block size, or readable bytes when borrowed
};

// Buffers hold no pointer into themselves: tables may move them bytewise.
template <>
struct GIsRelocatable<GBuffer> : std::true_type {};

bool operator==(const GBuffer& inA, const GBuffer& inB);
inline bool operator!=(const GBuffer& inA, const GBuffer& inB)
{
    return !(inA == inB);
}
// By unsigned byte over the common length; on a common prefix the shorter is smaller.
bool operator<(const GBuffer& inA, const GBuffer& inB);
inline bool operator>(const GBuffer& inA, const GBuffer& inB)
{
    return inB < inA;
}
inline bool operator<=(const GBuffer& inA, const GBuffer& inB)
{
    return !(inB < inA);
}
inline bool operator>=(const GBuffer& inA, const GBuffer& inB)
{
    return !(inA < inB);
}
GBuffer operator+(const GBuffer& inA, const GBuffer& inB);
