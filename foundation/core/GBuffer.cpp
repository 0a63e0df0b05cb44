/*
 * Implements the byte string whose bytes either sit in a block from GAllocator or are borrowed.
 * The top bit of mCapacity tells the two apart, and its low 31 bits give the block size or the
 * borrowed readable size. The filling paths size own blocks with two bytes beyond the data, so
 * GetCString and GetOwnedCString can write zeros in place. Writing paths share one pattern: work
 * in place when an owned block is large enough, otherwise allocate a new block, copy into it, and
 * only then call FreeBlock and install it. Copies share borrowed memory but duplicate owned
 * blocks, and moves hand over the pointer and clear the source.
 */
#include "foundation/core/GBuffer.h"

#include "foundation/core/GAllocator.h"
#include "foundation/core/GCharCode.h"
#include "foundation/core/GErrorIDs.h"
#include "foundation/core/GException.h"
#include "foundation/core/GMurmurHash2.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// The largest size the 31 size bits of mCapacity can hold; size checks compare the data length
// plus two spare bytes against it.
constexpr int64 kLargestBlock = 0x7FFFFFFF;
// No grown or reserved block is smaller, so the first few small appends need no new block.
constexpr int64 kSmallestGrownBlock = 8;

// The zero-terminated view of a buffer without data.
const char kEmptyCString[2] = {0, 0};

// A block for data + 2 spare bytes, grown by a third to keep appends amortised.
uint32 GrownBlockSize(int64 inDataLength)
{
    // Example: 10 bytes of data need 12, grown by a third to 16; 1 byte needs 3, grown to 4 and
    // raised to the minimum of 8.
    const int64 needed = inDataLength + 2;
    if (needed > kLargestBlock)
        throw GSimpleException(GErrorID::kBufferTooLong);
    return uint32(std::min(std::max(needed + needed / 3, kSmallestGrownBlock), kLargestBlock));
}

// A data length to reserve when growing by single bytes or units; near the size
// limit the growth is cut rather than the append refused.
int32 GrownLength(int64 inWanted)
{
    // Leaves room for the two spare bytes, so Reserve does not throw for a length this returns.
    return int32(std::min(inWanted, kLargestBlock - 2));
}

uint8* AllocateBlock(uint32 inSize)
{
    return static_cast<uint8*>(GAllocator::Instance()->Allocate(inSize));
}

// Half-open ranges intersect when each starts before the other ends. Example: 2 bytes at block + 4
// overlap a 16-byte block, while bytes at block + 16 do not. A null block overlaps nothing.
bool Overlaps(const void* inBytes, int32 inCount, const uint8* inBlock, uint32 inBlockSize)
{
    auto* bytes = static_cast<const uint8*>(inBytes);
    return inBlock != nullptr && bytes < inBlock + inBlockSize && inBlock < bytes + inCount;
}

}  // namespace

// Built by the constexpr default constructor: no data and no block to free.
const GBuffer GBuffer::EmptyBuffer;

// ---- construction and assignment ----

GBuffer::GBuffer(const GBuffer& inOther) : GBuffer()
{
    // An empty or null source leaves this buffer empty with no block.
    if (inOther.mLength == 0 || inOther.mData == nullptr)
        return;
    // Owned bytes are duplicated, reading up to the source's raw block size so the spare bytes
    // come along. Borrowed bytes are shared, so both buffers then point at the same memory.
    if (inOther.IsOwned()) {
        CopyBytes(inOther.mData, inOther.mLength, int32(inOther.RawCapacity()));
    } else {
        mData = inOther.mData;
        mLength = inOther.mLength;
        mCapacity = inOther.mCapacity;
    }
}

GBuffer::GBuffer(GBuffer&& inOther) noexcept : GBuffer()
{
    TakeFrom(inOther);
}

GBuffer::GBuffer(const char* inString) : GBuffer()
{
    if (inString != nullptr) {
        const auto length = int32(std::strlen(inString));
        // An available count of length + 1 lets CopyBytes take the terminator as one of its spare
        // bytes.
        CopyBytes(inString, length, length + 1);
    }
}

GBuffer::GBuffer(const void* inBytes, int32 inCount) : GBuffer()
{
    CopyBytes(inBytes, inCount, inCount);
}

GBuffer::GBuffer(const GBuffer& inSource, int32 inStart, int32 inCount) : GBuffer()
{
    // GetRange fills this buffer with the copy, following its substring rules.
    inSource.GetRange(*this, inStart, inCount);
}

GBuffer::~GBuffer()
{
    FreeBlock();
}

GBuffer& GBuffer::operator=(const GBuffer& inOther)
{
    if (this == &inOther)
        return *this;
    // Emptying keeps the current block, owned or borrowed, for later writes.
    if (inOther.mLength == 0 || inOther.mData == nullptr) {
        mLength = 0;
    } else if (inOther.IsOwned()) {
        // CopyBytes reuses this buffer's block when it is owned and large enough.
        CopyBytes(inOther.mData, inOther.mLength, int32(inOther.RawCapacity()));
    } else {
        // The own block is released first, since this buffer will no longer point at it.
        FreeBlock();
        mData = inOther.mData;
        mLength = inOther.mLength;
        mCapacity = inOther.mCapacity;
    }
    return *this;
}

GBuffer& GBuffer::operator=(GBuffer&& inOther) noexcept
{
    if (this != &inOther) {
        // The old block is freed before taking the other's. TakeFrom leaves the source empty, so
        // its destructor frees nothing.
        FreeBlock();
        TakeFrom(inOther);
    }
    return *this;
}

GBuffer& GBuffer::operator=(const char* inString)
{
    // A null string empties the buffer, because CopyBytes treats a null source as zero bytes.
    const auto length = inString == nullptr ? 0 : int32(std::strlen(inString));
    CopyBytes(inString, length, length + 1);
    return *this;
}

void GBuffer::SetBytes(const void* inBytes, int32 inCount)
{
    CopyBytes(inBytes, inCount, inCount);
}

void GBuffer::Borrow(void* inData, int32 inLength, int32 inCapacity)
{
    // Null or empty memory is not borrowed; the buffer only becomes empty and keeps its current
    // block.
    if (inData == nullptr || inLength <= 0) {
        mLength = 0;
        return;
    }
    FreeBlock();
    mData = static_cast<uint8*>(inData);
    mLength = inLength;
    // The readable size is never below the length. It is stored without the owned bit, so
    // FreeBlock never frees this memory.
    mCapacity = uint32(std::max(inCapacity, inLength)) & kSizeMask;
}

void GBuffer::Attach(void* inData, int32 inLength, int32 inCapacity)
{
    // Example: Attach(p, 5) borrows 5 readable bytes, so GetCString finds no terminator inside
    // them and copies to an own block.
    Borrow(inData, inLength, inCapacity == -1 ? inLength : inCapacity);
}

void GBuffer::AttachCString(const char* inString)
{
    const auto length = inString == nullptr ? 0 : int32(std::strlen(inString));
    // Only read: a borrowed capacity of length + 1 sends every write to an own block.
    Borrow(const_cast<char*>(inString), length, length + 1);
}

GBuffer& GBuffer::Swap(GBuffer& ioOther) noexcept
{
    // Pointers and flags travel together, so each block keeps its owner and nothing is freed.
    std::swap(mData, ioOther.mData);
    std::swap(mLength, ioOther.mLength);
    std::swap(mCapacity, ioOther.mCapacity);
    return *this;
}

void GBuffer::TakeFrom(GBuffer& ioOther)
{
    // Leaves the source empty with no block, so its later destruction or reuse frees nothing.
    mData = std::exchange(ioOther.mData, nullptr);
    mLength = std::exchange(ioOther.mLength, 0);
    mCapacity = std::exchange(ioOther.mCapacity, 0);
}

// Copies inCount bytes and, when the source has them, the (up to) two bytes after
// them; at most inAvailable bytes are read.
void GBuffer::CopyBytes(const void* inBytes, int32 inCount, int32 inAvailable)
{
    if (inBytes == nullptr || inCount <= 0) {
        mLength = 0;
        return;
    }
    // Two spare bytes are always counted, so a block made here can hold a terminator.
    const int64 needed = int64(inCount) + 2;
    if (needed > kLargestBlock)
        throw GSimpleException(GErrorID::kBufferTooLong);
    // Copies the data plus as many of the two following bytes as the source has. Example: 5 bytes
    // of a C string with 6 available copies 6, the terminator included. When inAvailable equals
    // inCount, only the data is copied.
    const auto copyCount = size_t(std::max<int64>(std::min<int64>(needed, inAvailable), inCount));
    if (IsOwned() && RawCapacity() >= needed) {
        // memmove, since the source may lie inside this very block.
        std::memmove(mData, inBytes, copyCount);
    } else {
        // The new block is sized exactly, with no growth margin. It is filled before the old one
        // is freed, so a source inside the old block stays readable.
        uint8* block = AllocateBlock(uint32(needed));
        std::memcpy(block, inBytes, copyCount);
        FreeBlock();
        mData = block;
        mCapacity = uint32(needed) | kOwnedFlag;
    }
    mLength = inCount;
}

void GBuffer::FreeBlock()
{
    // Borrowed memory is only forgotten, never freed; an owned block goes back with its raw size.
    // mLength is left to the caller.
    if (IsOwned() && mData != nullptr)
        GAllocator::Instance()->Free(mData, RawCapacity());
    mData = nullptr;
    mCapacity = 0;
}

void GBuffer::MoveToNewBlock(uint32 inSize)
{
    // The data is copied before FreeBlock, so the old bytes are still valid while they are read;
    // the result is always owned.
    uint8* block = AllocateBlock(inSize);
    if (mLength > 0)
        std::memcpy(block, mData, size_t(mLength));
    const int32 length = mLength;
    FreeBlock();
    mData = block;
    mLength = length;
    mCapacity = inSize | kOwnedFlag;
}

// ---- size and raw access ----

int32 GBuffer::GetCapacity() const
{
    // An owned block keeps two bytes for the terminator, so they are not offered for data;
    // borrowed memory offers all its readable bytes.
    if (IsOwned())
        return int32(RawCapacity()) - 2;
    return int32(RawCapacity());
}

void GBuffer::Reserve(int32 inCount)
{
    // A negative count is refused with the same error as an oversized one.
    if (inCount < 0)
        throw GSimpleException(GErrorID::kBufferTooLong);
    const int64 needed = int64(inCount) + 2;
    // A borrowed buffer with enough readable bytes keeps borrowing, so later writes land in the
    // borrowed memory. Example: from an empty buffer, Reserve(10) takes a 12-byte block, while
    // Reserve(1) is raised to the 8-byte minimum.
    if (RawCapacity() >= needed)
        return;
    if (needed > kLargestBlock)
        throw GSimpleException(GErrorID::kBufferTooLong);
    MoveToNewBlock(uint32(std::max(needed, kSmallestGrownBlock)));
}

void GBuffer::SetLength(int32 inLength)
{
    // Reserve does not touch the bytes, so any beyond the old length keep whatever the block held.
    Reserve(inLength);
    mLength = inLength;
}

const char* GBuffer::GetCString() const
{
    // Only a null buffer, or an empty borrowed one, gets the shared static zeros; an empty owned
    // buffer still writes zeros into its own block.
    if (mData == nullptr || (mLength == 0 && !IsOwned()))
        return kEmptyCString;
    if (!IsOwned()) {
        // Borrowed text already followed by a zero inside its readable range is returned as it is,
        // without writing. Otherwise the bytes move into an own block, so the zeros never touch
        // borrowed memory.
        if (uint32(mLength) < RawCapacity() && mData[mLength] == 0)
            return reinterpret_cast<const char*>(mData);
        // Logically const: the bytes stay the same, they only move into an own block.
        auto& self = const_cast<GBuffer&>(*this);
        self.CopyBytes(mData, mLength, int32(RawCapacity()));
    }
    // Both spare bytes are zeroed, which the two-byte margin of own blocks allows.
    mData[mLength] = 0;
    mData[mLength + 1] = 0;
    return reinterpret_cast<const char*>(mData);
}

char* GBuffer::GetOwnedCString()
{
    // Borrowed bytes are copied into a block sized for the data and the two zeros, even when they
    // are writable.
    if (!IsOwned())
        MoveToNewBlock(uint32(mLength) + 2);
    mData[mLength] = 0;
    mData[mLength + 1] = 0;
    return reinterpret_cast<char*>(mData);
}

// ---- editing ----

void GBuffer::Append(const void* inBytes, int32 inCount)
{
    if (inBytes == nullptr || inCount <= 0)
        return;
    // Example: appending 5 bytes to 10 in a 16-byte block needs 17, so a block of
    // GrownBlockSize(15) = 22 is taken.
    const int64 newLength = int64(mLength) + inCount;
    if (IsOwned() && RawCapacity() >= newLength + 2) {
        std::memcpy(mData + mLength, inBytes, size_t(inCount));
    } else {
        const uint32 size = GrownBlockSize(newLength);
        uint8* block = AllocateBlock(size);
        if (mLength > 0)
            std::memcpy(block, mData, size_t(mLength));
        std::memcpy(block + mLength, inBytes, size_t(inCount));
        const int32 length = mLength;
        // Old and new bytes are both copied before FreeBlock, so appending bytes taken from this
        // buffer itself still reads valid memory.
        FreeBlock();
        mData = block;
        mLength = length;
        mCapacity = size | kOwnedFlag;
    }
    mLength = int32(newLength);
}

GBuffer& GBuffer::operator+=(const GBuffer& inOther)
{
    Append(inOther.mData, inOther.mLength);
    return *this;
}

GBuffer& GBuffer::operator+=(const char* inString)
{
    if (inString != nullptr)
        Append(inString, int32(std::strlen(inString)));
    return *this;
}

GBuffer& GBuffer::operator+=(const GCharCode& inCode)
{
    Append(inCode.GetData(), inCode.GetLength());
    return *this;
}

GBuffer& GBuffer::AppendByte(uint8 inByte)
{
    // Grows by about a third. Example: an empty buffer reserves 1 byte, which Reserve raises to an
    // 8-byte block, enough for six bytes before the next growth. Borrowed memory with three bytes
    // to spare is written directly.
    if (RawCapacity() < int64(mLength) + 3)
        Reserve(GrownLength(int64(mLength) + (mLength + 1) / 3 + 1));
    mData[mLength] = inByte;
    ++mLength;
    return *this;
}

GBuffer& GBuffer::AppendUnit(uint16 inUnit)
{
    // Needs four bytes of room: the unit plus the two spare bytes. Example: at length 10 it
    // reserves 10 + 4 + 2 = 16 bytes of data, an 18-byte block.
    if (RawCapacity() < int64(mLength) + 4)
        Reserve(GrownLength(int64(mLength) + (mLength + 2) / 3 + 2));
    std::memcpy(mData + mLength, &inUnit, sizeof inUnit);
    mLength += 2;
    return *this;
}

void GBuffer::Replace(int32 inPosition, int32 inCount, const void* inBytes, int32 inNewCount)
{
    if (inBytes == nullptr || inNewCount < 0)
        inNewCount = 0;
    // Only new bytes lying within this buffer's block or borrowed range can be disturbed by the
    // moves and frees below.
    if (inNewCount > 0 && Overlaps(inBytes, inNewCount, mData, RawCapacity())) {
        // The new bytes lie in this buffer: keep them safe from the moves below.
        const GBuffer copy(inBytes, inNewCount);
        // The copy has its own block apart from this buffer, so the recursive call takes the plain
        // path.
        Replace(inPosition, inCount, copy.mData, inNewCount);
        return;
    }
    // Example: at length 10, replacing 3 bytes at position 2 with 5 gives length 12, and the
    // 5-byte tail at 5..9 moves to 7..11.
    const int64 newLength = int64(mLength) - inCount + inNewCount;
    const int32 tailLength = mLength - inPosition - inCount;
    // memmove, because the old and new places of the tail can overlap within one block.
    if (IsOwned() && RawCapacity() >= newLength + 2) {
        std::memmove(mData + inPosition + inNewCount, mData + inPosition + inCount, size_t(tailLength));
    } else {
        const uint32 size = GrownBlockSize(newLength);
        uint8* block = AllocateBlock(size);
        // With no old data there is no head or tail to carry over.
        if (mData != nullptr) {
            std::memcpy(block, mData, size_t(inPosition));
            std::memcpy(block + inPosition + inNewCount, mData + inPosition + inCount, size_t(tailLength));
        }
        FreeBlock();
        mData = block;
        mCapacity = size | kOwnedFlag;
    }
    // The new bytes go in last, into the gap both paths left at inPosition.
    if (inNewCount > 0)
        std::memcpy(mData + inPosition, inBytes, size_t(inNewCount));
    mLength = int32(newLength);
}

void GBuffer::Replace(int32 inPosition, int32 inCount, const GBuffer& inBytes)
{
    Replace(inPosition, inCount, inBytes.mData, inBytes.mLength);
}

void GBuffer::Remove(int32 inPosition, int32 inCount)
{
    Replace(inPosition, inCount, nullptr, 0);
}

bool GBuffer::ReplaceAll(int32 inStart, const GBuffer& inFind, const GBuffer& inReplacement)
{
    // An empty pattern would match everywhere without end: nothing to replace.
    if (inFind.mLength == 0)
        return false;
    int32 found = Find(inFind, inStart);
    if (found < 0)
        return false;
    // Built in one pass into a new buffer: every match costs its own bytes only.
    GBuffer result;
    result.Reserve(mLength);
    // Copying starts at 0, not inStart, so bytes before inStart are kept unchanged.
    int32 copied = 0;
    // Example: "aXbXc" with X replaced by YY appends a, YY, b, YY, then c. Each search resumes
    // after the previous match in the old bytes, so replacements are never searched.
    while (found >= 0) {
        result.Append(mData + copied, found - copied);
        result.Append(inReplacement.mData, inReplacement.mLength);
        copied = found + inFind.mLength;
        found = Find(inFind, copied);
    }
    result.Append(mData + copied, mLength - copied);
    // The old bytes leave with result and are freed by its destructor.
    Swap(result);
    return true;
}

bool GBuffer::ReplaceChar(int32 inStart, uint8 inFrom, uint8 inTo)
{
    int32 position = FindChar(inFrom, inStart);
    if (position < 0)
        return false;
    // Equal bytes need no edit, so borrowed memory is not copied either.
    if (inFrom == inTo)
        return true;
    // Borrowed bytes may be read-only (a borrowed literal): edit an own copy.
    if (!IsOwned())
        MoveToNewBlock(uint32(mLength) + 2);
    // Each search resumes just past the byte it changed.
    for (; position >= 0; position = FindChar(inFrom, position + 1))
        mData[position] = inTo;
    return true;
}

GBuffer operator+(const GBuffer& inA, const GBuffer& inB)
{
    // If inA borrows, the copy borrows too, but Append writes in place only into owned blocks. The
    // sum therefore lands in a new block and inA's memory is left alone.
    GBuffer sum(inA);
    sum += inB;
    return sum;
}

// ---- comparison and hashing ----

bool operator==(const GBuffer& inA, const GBuffer& inB)
{
    // Empty buffers compare equal without memcmp, so a null data pointer is never compared.
    return inA.mLength == inB.mLength
           && (inA.mLength == 0 || std::memcmp(inA.mData, inB.mData, size_t(inA.mLength)) == 0);
}

bool operator<(const GBuffer& inA, const GBuffer& inB)
{
    const int32 common = std::min(inA.mLength, inB.mLength);
    // Example: "ab" against "abc" has common length 2 and equal bytes, so the shorter "ab" is
    // smaller.
    const int order = common == 0 ? 0 : std::memcmp(inA.mData, inB.mData, size_t(common));
    return order != 0 ? order < 0 : inA.mLength < inB.mLength;
}

uint32 GBuffer::Hash() const
{
    // Only the data bytes count; spare bytes and capacity do not change the hash.
    return GMurmurHash2(mData, mLength, 0);
}
