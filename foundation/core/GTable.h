#pragma once

#include "foundation/core/GAllocator.h"
#include "foundation/core/GRelocatable.h"
#include "foundation/core/GTypes.h"

#include <cstring>
#include <new>
#include <utility>

template <class T>
class GTableIterator;

// A growable array whose storage comes from GAllocator. Elements are moved by
// copying their bytes, so only relocatable element types are accepted (see
// GIsRelocatable). Walks through GTableIterator survive insertions and removals
// made while they run, also by the code they call.
template <class T>
class GTable {
public:
    GTable() = default;
    GTable(const GTable& inOther);
    GTable(GTable&& inOther) noexcept;
    GTable& operator=(const GTable& inOther);
    GTable& operator=(GTable&& inOther) noexcept;
    ~GTable();

    int32 GetCount() const { return mCount; }
    int32 GetCapacity() const { return mCapacity; }
    bool IsEmpty() const { return mCount == 0; }

    T& operator[](int32 inIndex) { return mData[inIndex]; }
    const T& operator[](int32 inIndex) const { return mData[inIndex]; }
    T* begin() { return mData; }
    T* end() { return mData + mCount; }
    const T* begin() const { return mData; }
    const T* end() const { return mData + mCount; }

    void Reserve(int32 inCount);
    // 0 <= inIndex <= count. The value is taken by value so that an element of
    // this very table may be passed while the storage moves.
    T& Insert(int32 inIndex, T inValue);
    T& Append(T inValue) { return Insert(mCount, std::move(inValue)); }
    // 0 <= inIndex < count.
    void RemoveAt(int32 inIndex);
    // Removes one element equal to inValue: the one a running walk is visiting, else the first.
    void Remove(const T& inValue);
    // Destroys every element; the storage stays.
    void RemoveAll();

private:
    friend class GTableIterator<T>;

    static void CheckElementType();
    static void* RawBlock(int32 inCount)
    {
        return GAllocator::Instance()->Allocate(uint64(inCount) * sizeof(T));
    }
    void FreeBlock();
    void DestroyElements();
    void CopyElementsFrom(const GTable& inOther);
    int32 FindForRemoval(const T& inValue) const;

    T* mData = nullptr;
    int32 mCapacity = 0;
    int32 mCount = 0;
    GTableIterator<T>* mIterators = nullptr;
};

// A walk over a GTable that stays correct while the table changes under it:
// it neither skips nor repeats elements and never reads past the end. It
// registers with the table for its lifetime.
//   GTableIterator<T> it(table);
//   while (it.Next()) { Use(it.GetCurrent()); }
template <class T>
class GTableIterator {
public:
    enum State : int32 { kNormal = 0, kFinished = 1, kCurrentRemoved = 2 };

    explicit GTableIterator(GTable<T>& inTable, bool inBackward = false);
    ~GTableIterator();
    GTableIterator(const GTableIterator&) = delete;
    GTableIterator& operator=(const GTableIterator&) = delete;

    // Steps on; true while there is a current element. False at once when the
    // table has been destroyed.
    bool Next();
    T& GetCurrent() const { return mTable->mData[mIndex]; }
    int32 GetIndex() const { return mIndex; }
    State GetState() const { return mState; }

private:
    friend class GTable<T>;

    void AdjustForInsert(int32 inPosition);
    void AdjustForRemove(int32 inPosition);
    void Unlink();

    GTable<T>* mTable;
    bool mBackward;
    int32 mIndex;
    State mState;
    GTableIterator* mNext;
};

// ---- GTable ----

template <class T>
void GTable<T>::CheckElementType()
{
    static_assert(GIsRelocatable<T>::value,
                  "GTable moves its elements bytewise: the element type must be relocatable "
                  "(trivially copyable, or declared so with a GIsRelocatable specialisation)");
}

template <class T>
GTable<T>::GTable(const GTable& inOther)
{
    CopyElementsFrom(inOther);
}

template <class T>
GTable<T>::GTable(GTable&& inOther) noexcept
    : mData(inOther.mData), mCapacity(inOther.mCapacity), mCount(inOther.mCount)
{
    inOther.mData = nullptr;
    inOther.mCapacity = 0;
    inOther.mCount = 0;
}

template <class T>
GTable<T>& GTable<T>::operator=(const GTable& inOther)
{
    if (this != &inOther) {
        RemoveAll();
        CopyElementsFrom(inOther);
    }
    return *this;
}

template <class T>
GTable<T>& GTable<T>::operator=(GTable&& inOther) noexcept
{
    if (this != &inOther) {
        DestroyElements();
        FreeBlock();
        std::swap(mData, inOther.mData);
        std::swap(mCapacity, inOther.mCapacity);
        std::swap(mCount, inOther.mCount);
    }
    return *this;
}

template <class T>
GTable<T>::~GTable()
{
    CheckElementType();
    DestroyElements();
    FreeBlock();
    for (GTableIterator<T>* it = mIterators; it != nullptr; it = it->mNext) {
        it->mIndex = -1;
        it->mState = GTableIterator<T>::kFinished;
    }
}

template <class T>
void GTable<T>::Reserve(int32 inCount)
{
    CheckElementType();
    if (mCapacity >= inCount)
        return;
    T* block = static_cast<T*>(RawBlock(inCount));
    if (mCount > 0)
        std::memcpy(static_cast<void*>(block), static_cast<const void*>(mData), size_t(mCount) * sizeof(T));
    FreeBlock();
    mData = block;
    mCapacity = inCount;
}

template <class T>
T& GTable<T>::Insert(int32 inIndex, T inValue)
{
    if (mCount == mCapacity)
        Reserve(mCount < 1 ? 2 : 2 * mCount);
    T* slot = mData + inIndex;
    std::memmove(static_cast<void*>(slot + 1), static_cast<const void*>(slot),
                 size_t(mCount - inIndex) * sizeof(T));
    new (slot) T(std::move(inValue));
    ++mCount;
    for (GTableIterator<T>* it = mIterators; it != nullptr; it = it->mNext)
        it->AdjustForInsert(inIndex);
    return *slot;
}

template <class T>
void GTable<T>::RemoveAt(int32 inIndex)
{
    T* slot = mData + inIndex;
    slot->~T();
    --mCount;
    std::memmove(static_cast<void*>(slot), static_cast<const void*>(slot + 1),
                 size_t(mCount - inIndex) * sizeof(T));
    for (GTableIterator<T>* it = mIterators; it != nullptr; it = it->mNext)
        it->AdjustForRemove(inIndex);
}

template <class T>
void GTable<T>::Remove(const T& inValue)
{
    int32 position = FindForRemoval(inValue);
    if (position >= 0)
        RemoveAt(position);
}

template <class T>
int32 GTable<T>::FindForRemoval(const T& inValue) const
{
    for (const GTableIterator<T>* it = mIterators; it != nullptr; it = it->mNext) {
        bool onElement = it->mState == GTableIterator<T>::kNormal && it->mIndex >= 0 && it->mIndex < mCount;
        if (onElement && mData[it->mIndex] == inValue)
            return it->mIndex;
    }
    for (int32 i = 0; i < mCount; ++i) {
        if (mData[i] == inValue)
            return i;
    }
    return -1;
}

template <class T>
void GTable<T>::RemoveAll()
{
    DestroyElements();
}

template <class T>
void GTable<T>::DestroyElements()
{
    while (mCount > 0) {
        --mCount;
        mData[mCount].~T();
    }
}

template <class T>
void GTable<T>::FreeBlock()
{
    if (mCapacity != 0)
        GAllocator::Instance()->Free(mData, uint64(mCapacity) * sizeof(T));
    mData = nullptr;
    mCapacity = 0;
}

template <class T>
void GTable<T>::CopyElementsFrom(const GTable& inOther)
{
    Reserve(inOther.mCount);
    for (int32 i = 0; i < inOther.mCount; ++i) {
        new (mData + i) T(inOther.mData[i]);
        mCount = i + 1;
    }
}

// ---- GTableIterator ----

template <class T>
GTableIterator<T>::GTableIterator(GTable<T>& inTable, bool inBackward)
    : mTable(&inTable),
      mBackward(inBackward),
      mIndex(inBackward ? inTable.mCount : -1),
      mState(kNormal),
      mNext(inTable.mIterators)
{
    inTable.mIterators = this;
}

template <class T>
GTableIterator<T>::~GTableIterator()
{
    if (mState != kFinished)
        Unlink();
}

template <class T>
void GTableIterator<T>::Unlink()
{
    GTableIterator** link = &mTable->mIterators;
    while (*link != nullptr && *link != this)
        link = &(*link)->mNext;
    if (*link == this)
        *link = mNext;
}

template <class T>
bool GTableIterator<T>::Next()
{
    if (mState == kFinished)
        return false;
    int32 index = mBackward ? mIndex - 1 : mIndex + 1;
    if (index > mTable->mCount)
        index = mTable->mCount;
    if (index < 0)
        index = -1;
    mIndex = index;
    mState = kNormal;
    return mIndex >= 0 && mIndex < mTable->mCount;
}

template <class T>
void GTableIterator<T>::AdjustForInsert(int32 inPosition)
{
    if (mState == kFinished)
        return;
    if (mState == kCurrentRemoved) {
        int32 gap = mBackward ? mIndex : mIndex + 1;
        if (gap == inPosition) {
            // Something inserted into the gap of the removed element is not visited.
            if (!mBackward)
                ++mIndex;
            return;
        }
    }
    if (mIndex >= inPosition)
        ++mIndex;
}

template <class T>
void GTableIterator<T>::AdjustForRemove(int32 inPosition)
{
    if (mState == kFinished)
        return;
    if (inPosition < mIndex) {
        --mIndex;
    } else if (inPosition == mIndex) {
        // Park so that the next step lands on the element that followed the removed one.
        mState = kCurrentRemoved;
        mIndex = mBackward ? inPosition : inPosition - 1;
    }
}
