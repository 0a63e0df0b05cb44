#include "foundation/core/GCharCode.h"

#include "foundation/core/GAllocator.h"
#include "foundation/core/GBuffer.h"
#include "foundation/core/GErrorIDs.h"
#include "foundation/core/GException.h"
#include "foundation/core/GMurmurHash2.h"
#include "foundation/core/PMacTextConventions.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

bool LowByteFirst()
{
    return PMacGetTextByteOrder() == 0;
}

void CheckLength(int32 inLength)
{
    if (inLength > GCharCode::kMaxLength)
        throw GSimpleException(GErrorID::kBufferTooLong);
}

}  // namespace

// ---- construction and assignment ----

GCharCode::GCharCode(uint8 inByte) : GCharCode()
{
    SetByte(inByte);
}
GCharCode::GCharCode(uint16 inUnit) : GCharCode()
{
    SetUInt16(inUnit);
}
GCharCode::GCharCode(int32 inValue, int32 inLength) : GCharCode()
{
    SetValue(inValue, inLength);
}
GCharCode::GCharCode(const void* inBytes, int32 inLength) : GCharCode()
{
    SetBytes(inBytes, inLength);
}
GCharCode::GCharCode(const GBuffer& inBytes) : GCharCode()
{
    SetBytes(inBytes.GetData(), inBytes.GetLength());
}
GCharCode::GCharCode(const GCharCode& inOther) : GCharCode()
{
    SetBytes(inOther.GetData(), inOther.mLength);
}

GCharCode::~GCharCode()
{
    Clear();
}

GCharCode& GCharCode::operator=(const GCharCode& inOther)
{
    if (this != &inOther)
        SetBytes(inOther.GetData(), inOther.mLength);
    return *this;
}

GCharCode& GCharCode::operator=(const GBuffer& inBytes)
{
    SetBytes(inBytes.GetData(), inBytes.GetLength());
    return *this;
}

void GCharCode::Clear()
{
    Resize(0);
}

// Gives back a block, then makes room for inLength bytes (contents undefined).
uint8* GCharCode::Resize(int32 inLength)
{
    if (IsLong()) {
        uint8* block;
        std::memcpy(&block, mStorage, sizeof block);
        GAllocator::Instance()->Free(block, mLength);
    }
    mLength = uint8(inLength);
    if (!IsLong())
        return mStorage;
    auto* block = static_cast<uint8*>(GAllocator::Instance()->Allocate(uint64(inLength)));
    std::memcpy(mStorage, &block, sizeof block);
    return block;
}

const uint8* GCharCode::GetData() const
{
    return const_cast<GCharCode*>(this)->MutableData();
}

uint8* GCharCode::MutableData()
{
    if (!IsLong())
        return mStorage;
    uint8* block;
    std::memcpy(&block, mStorage, sizeof block);
    return block;
}

void GCharCode::SetBytes(const void* inBytes, int32 inLength)
{
    if (inBytes == nullptr || inLength <= 0) {
        Clear();
        return;
    }
    CheckLength(inLength);
    uint8 copy[kMaxLength];  // the bytes may be this code's own
    std::memcpy(copy, inBytes, size_t(inLength));
    std::memcpy(Resize(inLength), copy, size_t(inLength));
}

void GCharCode::SetByte(uint8 inByte)
{
    Resize(1)[0] = inByte;
}

void GCharCode::SetUInt16(uint16 inUnit)
{
    uint8* bytes = Resize(2);
    bytes[0] = LowByteFirst() ? uint8(inUnit >> 8) : uint8(inUnit);
    bytes[1] = LowByteFirst() ? uint8(inUnit) : uint8(inUnit >> 8);
}

void GCharCode::SetValue(int32 inValue, int32 inLength)
{
    if (inLength < 0 || inLength > 4)
        return;
    if (LowByteFirst()) {
        StoreBigEndian(uint32(inValue), inLength);
    } else {
        // High-byte-first platforms take the last bytes of the value's memory image.
        uint8 image[4];
        std::memcpy(image, &inValue, sizeof image);
        std::memcpy(Resize(inLength), image + 4 - inLength, size_t(inLength));
    }
}

void GCharCode::SetValue(uint32 inValue)
{
    const int32 length = inValue < 0x100u ? 1 : inValue < 0x10000u ? 2 : inValue < 0x1000000u ? 3 : 4;
    StoreBigEndian(inValue, length);
}

void GCharCode::StoreBigEndian(uint32 inValue, int32 inLength)
{
    uint8* bytes = Resize(inLength);
    for (int32 i = inLength - 1; i >= 0; --i, inValue >>= 8)
        bytes[i] = uint8(inValue);
}

void GCharCode::SetFromUnicodeUnits(const GBuffer& inUTF16)
{
    const int32 length = inUTF16.GetLength();
    CheckLength(length);
    uint8 swapped[kMaxLength];
    if (length > 0)
        std::memcpy(swapped, inUTF16.GetData(), size_t(length));
    for (int32 i = 0; i + 1 < length; i += 2)
        std::swap(swapped[i], swapped[i + 1]);
    SetBytes(swapped, length);
}

// ---- reading ----

void GCharCode::GetBytes(GBuffer& outBytes) const
{
    outBytes.SetBytes(GetData(), mLength);
}

void GCharCode::GetUnicodeUnits(GBuffer& outUTF16) const
{
    GetBytes(outUTF16);
    if (!LowByteFirst())
        return;
    uint8* bytes = outUTF16.GetData();
    for (int32 i = 0; i + 1 < mLength; i += 2)
        std::swap(bytes[i], bytes[i + 1]);
}

uint32 GCharCode::GetValue() const
{
    if (mLength > 4)
        return 0;
    uint32 value = 0;
    for (int32 i = 0; i < mLength; ++i)
        value = (value << 8) | mStorage[i];
    return value;
}

uint8 GCharCode::GetByte() const
{
    return mLength == 1 ? mStorage[0] : 0;
}

uint16 GCharCode::GetUInt16() const
{
    return mLength == 1 || mLength == 2 ? uint16(GetValue()) : 0;
}

uint32 GCharCode::Hash() const
{
    return mLength <= 4 ? GetValue() : GMurmurHash2(GetData(), mLength, 0);
}

// ---- arithmetic and comparison ----

GCharCode& GCharCode::operator+=(int32 inDelta)
{
    if (inDelta == 0)
        return *this;
    if (mLength <= 4) {
        SetValue(int32(GetValue() + uint32(inDelta)), mLength);
        return *this;
    }
    // Adding the delta as an unsigned count, with the carry running to the front.
    uint8* bytes = MutableData();
    uint64 carry = uint32(inDelta);
    for (int32 i = mLength - 1; i >= 0 && carry != 0; --i) {
        const uint64 sum = bytes[i] + (carry & 0xFF);
        bytes[i] = uint8(sum);
        carry = (carry >> 8) + (sum >> 8);
    }
    return *this;
}

int32 GCharCode::Compare(const GCharCode& inA, const GCharCode& inB)
{
    return int32(inA.GetValue() - inB.GetValue());
}

bool operator==(const GCharCode& inA, const GCharCode& inB)
{
    return inA.GetLength() == inB.GetLength()
           && std::memcmp(inA.GetData(), inB.GetData(), size_t(inA.GetLength())) == 0;
}

bool operator<(const GCharCode& inA, const GCharCode& inB)
{
    if (inB.GetLength() == 0 || inA.GetLength() > inB.GetLength())
        return false;
    if (inA.GetLength() < inB.GetLength())
        return true;
    return std::memcmp(inA.GetData(), inB.GetData(), size_t(inA.GetLength())) < 0;
}

bool operator<=(const GCharCode& inA, const GCharCode& inB)
{
    if (inB.GetLength() == 0)
        return inA.GetLength() == 0;
    if (inA.GetLength() != inB.GetLength())
        return inA.GetLength() < inB.GetLength();
    return std::memcmp(inA.GetData(), inB.GetData(), size_t(inA.GetLength())) <= 0;
}
