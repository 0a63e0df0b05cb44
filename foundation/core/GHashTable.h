#pragma once

#include "foundation/core/GAllocator.h"
#include "foundation/core/GRelocatable.h"
#include "foundation/core/GTypes.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

// The prime capacity for a hash table meant to hold inCount entries.
int32 GHashTableSize(int32 inCount);

// Hash of a key: integers and enumerations are their own hash, pointers their
// address, other keys (GBuffer, GCharCode) their Hash() member.
template <class K>
uint32 GHashKey(const K& inKey)
{
    if constexpr (std::is_integral_v<K> || std::is_enum_v<K>) {
        return static_cast<uint32>(inKey);
    } else if constexpr (std::is_pointer_v<K>) {
        auto address = reinterpret_cast<std::uintptr_t>(inKey);
        return static_cast<uint32>(address ^ (uint64(address) >> 32));
    } else {
        return inKey.Hash();
    }
}

// Open addressing with linear probing and prime capacities, growing at three
// quarters load. Each slot counts the entries whose home slot it is, so a failed
// lookup stops once it has seen them all: no tombstones, removal never moves
// other entries. Keys and values move bytewise when the table grows, so both
// must be relocatable (see GIsRelocatable).
template <class K, class V>
class GHashTable {
public:
    static constexpr int32 kNotFound = -1;

    explicit GHashTable(int32 inExpectedCount = 5);
    GHashTable(GHashTable&& inOther) noexcept;
    GHashTable& operator=(GHashTable&& inOther) noexcept;
    GHashTable(const GHashTable&) = delete;
    GHashTable& operator=(const GHashTable&) = delete;
    ~GHashTable();

    // The slot holding inKey, or kNotFound.
    int32 Find(const K& inKey) const;
    V* Lookup(const K& inKey);
    const V* Lookup(const K& inKey) const;
    // Stores the value for the key, replacing the value of an existing key.
    void Insert(const K& inKey, V inValue);
    // True when the key was there.
    bool Remove(const K& inKey);
    void RemoveAll();

    int32 GetCount() const { return mCount; }
    int32 GetCapacity() const { return mCapacity; }

    // Walking the slots in index order: 0 <= inSlot < GetCapacity().
    bool IsOccupied(int32 inSlot) const { return (mSlots[inSlot].state & kOccupied) != 0; }
    const K& GetKey(int32 inSlot) const { return *mSlots[inSlot].Key(); }
    V& GetValue(int32 inSlot) { return *mSlots[inSlot].Value(); }
    const V& GetValue(int32 inSlot) const { return *mSlots[inSlot].Value(); }
    // The number of entries whose home slot is inSlot, wherever they are stored.
    uint32 GetHomeCount(int32 inSlot) const { return mSlots[inSlot].state & kHomeCountMask; }

    // Owners that walk all slots raise this for the walk; the table never consults it.
    void BeginIteration() { ++mIterationCount; }
    void EndIteration() { --mIterationCount; }
    int32 GetIterationCount() const { return mIterationCount; }

private:
    static constexpr uint32 kOccupied = 0x80000000u;
    static constexpr uint32 kHomeCountMask = 0x7FFFFFFFu;

    struct Slot {
        alignas(K) unsigned char key[sizeof(K)];
        alignas(V) unsigned char value[sizeof(V)];
        uint32 state;

        K* Key() { return std::launder(reinterpret_cast<K*>(key)); }
        const K* Key() const { return std::launder(reinterpret_cast<const K*>(key)); }
        V* Value() { return std::launder(reinterpret_cast<V*>(value)); }
        const V* Value() const { return std::launder(reinterpret_cast<const V*>(value)); }
    };

    static void CheckTypes();
    static Slot* NewSlots(int32 inCapacity);
    static void FreeSlots(Slot* inSlots, int32 inCapacity);

    int32 HomeOf(const K& inKey) const { return int32(GHashKey(inKey) % uint32(mCapacity)); }
    int32 NextSlot(int32 inSlot) const { return inSlot + 1 == mCapacity ? 0 : inSlot + 1; }
    int32 FirstFreeFrom(int32 inSlot) const;
    void Grow();
    void DestroyEntries();

    Slot* mSlots;
    int32 mCapacity;
    int32 mCount;
    int32 mIterationCount;
};

// A hash table holds no pointer into itself: it may be moved bytewise, also as a value of another table.
template <class K, class V>
struct GIsRelocatable<GHashTable<K, V>> : std::true_type {};

template <class K, class V>
void GHashTable<K, V>::CheckTypes()
{
    static_assert(GIsRelocatable<K>::value && GIsRelocatable<V>::value,
                  "GHashTable moves keys and values bytewise when it grows: both types must be "
                  "relocatable (trivially copyable, or declared so with a GIsRelocatable specialisation)");
}

template <class K, class V>
typename GHashTable<K, V>::Slot* GHashTable<K, V>::NewSlots(int32 inCapacity)
{
    // Not named "slots": Qt defines that word as a macro wherever QObject is visible.
    auto* fresh = static_cast<Slot*>(GAllocator::Instance()->Allocate(uint64(inCapacity) * sizeof(Slot)));
    for (int32 i = 0; i < inCapacity; ++i)
        fresh[i].state = 0;
    return fresh;
}

template <class K, class V>
void GHashTable<K, V>::FreeSlots(Slot* inSlots, int32 inCapacity)
{
    if (inSlots != nullptr)
        GAllocator::Instance()->Free(inSlots, uint64(inCapacity) * sizeof(Slot));
}

template <class K, class V>
GHashTable<K, V>::GHashTable(int32 inExpectedCount)
    : mSlots(nullptr), mCapacity(GHashTableSize(inExpectedCount)), mCount(0), mIterationCount(0)
{
    CheckTypes();
    mSlots = NewSlots(mCapacity);
}

template <class K, class V>
GHashTable<K, V>::GHashTable(GHashTable&& inOther) noexcept
    : mSlots(inOther.mSlots),
      mCapacity(inOther.mCapacity),
      mCount(inOther.mCount),
      mIterationCount(inOther.mIterationCount)
{
    // The source stays usable: an empty table without slots until it is assigned.
    inOther.mSlots = nullptr;
    inOther.mCapacity = 0;
    inOther.mCount = 0;
}

template <class K, class V>
GHashTable<K, V>& GHashTable<K, V>::operator=(GHashTable&& inOther) noexcept
{
    if (this != &inOther) {
        DestroyEntries();
        FreeSlots(mSlots, mCapacity);
        mSlots = std::exchange(inOther.mSlots, nullptr);
        mCapacity = std::exchange(inOther.mCapacity, 0);
        mCount = std::exchange(inOther.mCount, 0);
        mIterationCount = inOther.mIterationCount;
    }
    return *this;
}

template <class K, class V>
GHashTable<K, V>::~GHashTable()
{
    DestroyEntries();
    FreeSlots(mSlots, mCapacity);
}

template <class K, class V>
int32 GHashTable<K, V>::Find(const K& inKey) const
{
    if (mCapacity == 0)
        return kNotFound;
    const int32 home = HomeOf(inKey);
    const Slot& homeSlot = mSlots[home];
    const bool homeOccupied = (homeSlot.state & kOccupied) != 0;
    if (homeOccupied && *homeSlot.Key() == inKey)
        return home;
    uint32 seen = (homeOccupied && HomeOf(*homeSlot.Key()) == home) ? 1 : 0;
    const uint32 limit = homeSlot.state & kHomeCountMask;
    int32 slot = home;
    for (int32 step = 1; step < mCapacity && seen < limit; ++step) {
        slot = NextSlot(slot);
        const Slot& probed = mSlots[slot];
        if ((probed.state & kOccupied) == 0 || HomeOf(*probed.Key()) != home)
            continue;
        if (*probed.Key() == inKey)
            return slot;
        ++seen;
    }
    return kNotFound;
}

template <class K, class V>
V* GHashTable<K, V>::Lookup(const K& inKey)
{
    int32 slot = Find(inKey);
    return slot == kNotFound ? nullptr : mSlots[slot].Value();
}

template <class K, class V>
const V* GHashTable<K, V>::Lookup(const K& inKey) const
{
    int32 slot = Find(inKey);
    return slot == kNotFound ? nullptr : mSlots[slot].Value();
}

template <class K, class V>
int32 GHashTable<K, V>::FirstFreeFrom(int32 inSlot) const
{
    // The table grows before it is full, so a free slot always exists.
    while ((mSlots[inSlot].state & kOccupied) != 0)
        inSlot = NextSlot(inSlot);
    return inSlot;
}

template <class K, class V>
void GHashTable<K, V>::Insert(const K& inKey, V inValue)
{
    if (mCapacity == 0) {
        mCapacity = GHashTableSize(5);
        mSlots = NewSlots(mCapacity);
    }
    int32 found = Find(inKey);
    if (found != kNotFound) {
        *mSlots[found].Value() = std::move(inValue);
        return;
    }
    // The probe above passes the slots from home onwards, so the first free slot
    // it could have noted is the first free slot from home.
    const int32 home = HomeOf(inKey);
    Slot& target = mSlots[FirstFreeFrom(home)];
    new (target.key) K(inKey);
    new (target.value) V(std::move(inValue));
    target.state |= kOccupied;
    ++mSlots[home].state;
    ++mCount;
    if (int64(mCount) >= int64(mCapacity) * 3 / 4)
        Grow();
}

template <class K, class V>
void GHashTable<K, V>::Grow()
{
    Slot* oldSlots = mSlots;
    const int32 oldCapacity = mCapacity;
    mCapacity = GHashTableSize(2 * oldCapacity);
    mSlots = NewSlots(mCapacity);
    for (int32 i = 0; i < oldCapacity; ++i) {
        Slot& old = oldSlots[i];
        if ((old.state & kOccupied) == 0)
            continue;
        const int32 home = HomeOf(*old.Key());
        Slot& target = mSlots[FirstFreeFrom(home)];
        std::memcpy(target.key, old.key, sizeof(K));
        std::memcpy(target.value, old.value, sizeof(V));
        target.state |= kOccupied;
        ++mSlots[home].state;
    }
    FreeSlots(oldSlots, oldCapacity);
}

template <class K, class V>
bool GHashTable<K, V>::Remove(const K& inKey)
{
    int32 found = Find(inKey);
    if (found == kNotFound)
        return false;
    Slot& slot = mSlots[found];
    const int32 home = HomeOf(*slot.Key());
    slot.Key()->~K();
    slot.Value()->~V();
    slot.state &= ~kOccupied;
    --mSlots[home].state;
    --mCount;
    return true;
}

template <class K, class V>
void GHashTable<K, V>::RemoveAll()
{
    DestroyEntries();
}

template <class K, class V>
void GHashTable<K, V>::DestroyEntries()
{
    for (int32 i = 0; i < mCapacity; ++i) {
        Slot& slot = mSlots[i];
        if ((slot.state & kOccupied) != 0) {
            slot.Key()->~K();
            slot.Value()->~V();
        }
        slot.state = 0;
    }
    mCount = 0;
}
