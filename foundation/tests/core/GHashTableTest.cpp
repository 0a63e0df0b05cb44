/*
 * Checks GHashTable, whose capacity comes from a prime list through GHashTableSize and whose keys
 * probe forward from a home slot. Each slot counts how many stored keys call it home. The tests
 * cover collisions and removal, the points where the table grows, and a failed lookup that stops
 * early. They also check agreement with std::unordered_map under random edits, moves, and tables
 * nested as values.
 */
#include "foundation/core/GHashTable.h"

#include <gtest/gtest.h>

#include <random>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

TEST(HashTableSizeTest, CapacitiesAtTheEdgesOfThePrimeList)
{
    // Each pair is a requested count and the capacity expected: the count is scaled by 4/3 and
    // rounded up to a listed prime. Negative and zero counts both give the smallest capacity, 7,
    // while 6 already needs 13.
    const std::vector<std::pair<int32, int32>> cases = {
        {-1, 7},
        {0, 7},
        {5, 7},
        {6, 13},
        {9, 13},
        {10, 23},
        {1000, 1367},
        {4209912, 5613217},   // 4n/3 = 5613216: the last prime still fits
        {4209913, 11226434},  // 4n/3 = 5613217: past the list, doubled
        {4210000, 11226434},
        {8420000, 22452868}};
    for (const auto& [count, capacity] : cases)
        EXPECT_EQ(GHashTableSize(count), capacity) << "count " << count;
}

TEST(HashTableTest, KeysSharingAHomeSlotProbeForwardAndSurviveRemoval)
{
    // At capacity 7, keys 0, 7 and 14 share home slot 0 and take slots 0, 1 and 2 in insert order.
    GHashTable<int32, int32> table(5);
    ASSERT_EQ(table.GetCapacity(), 7);
    table.Insert(0, 100);
    table.Insert(7, 107);
    table.Insert(14, 114);
    EXPECT_EQ(table.Find(0), 0);
    EXPECT_EQ(table.Find(7), 1);
    EXPECT_EQ(table.Find(14), 2);
    EXPECT_EQ(table.GetHomeCount(0), 3u);
    EXPECT_EQ(table.GetHomeCount(1), 0u);

    // After 7 is removed, 14 is still found in slot 2, so removal keeps the probe chain intact,
    // and the home count of slot 0 drops to 2.
    EXPECT_TRUE(table.Remove(7));
    EXPECT_FALSE(table.Remove(7));
    EXPECT_EQ(table.Find(7), table.kNotFound);
    EXPECT_EQ(table.Find(14), 2);
    EXPECT_EQ(*table.Lookup(14), 114);
    EXPECT_EQ(table.GetHomeCount(0), 2u);
    EXPECT_EQ(table.GetCount(), 2);

    table.Insert(21, 121);  // takes the freed slot 1
    EXPECT_EQ(table.Find(21), 1);
    table.Insert(14, 214);  // an existing key keeps its slot, its value is replaced
    EXPECT_EQ(table.Find(14), 2);
    EXPECT_EQ(*table.Lookup(14), 214);
    EXPECT_EQ(table.GetCount(), 3);
}

TEST(HashTableTest, GrowsAtThreeQuartersLoad)
{
    // The fifth insert grows capacity 7 to 23, and the seventeenth grows 23 to 67; every key must
    // still be found afterwards.
    GHashTable<int32, int32> table(5);
    std::vector<std::pair<int32, int32>> capacityAfterInsert;
    for (int32 key = 1; key <= 17; ++key) {
        table.Insert(key * 1000, key);
        capacityAfterInsert.emplace_back(key, table.GetCapacity());
    }
    EXPECT_EQ(capacityAfterInsert[3].second, 7);
    EXPECT_EQ(capacityAfterInsert[4].second, 23);  // the fifth entry
    EXPECT_EQ(capacityAfterInsert[15].second, 23);
    EXPECT_EQ(capacityAfterInsert[16].second, 67);  // the seventeenth
    for (int32 key = 1; key <= 17; ++key)
        EXPECT_EQ(*table.Lookup(key * 1000), key);
}

// Key whose equality counts its calls in a shared static, letting a test measure how many stored
// keys a lookup compares; its hash is the value itself.
struct CountingKey {
    int32 value;
    static inline int comparisons = 0;

    uint32 Hash() const { return uint32(value); }
    bool operator==(const CountingKey& inOther) const
    {
        ++comparisons;
        return value == inOther.value;
    }
};

TEST(HashTableTest, AFailedLookupStopsAtAnEmptyHomeCount)
{
    // Keys 0 to 15 except 5 fill capacity 23, each in its own home slot. Slot 5 stays free until
    // 27 probes into it, because 27's home slot 4 is taken.
    GHashTable<CountingKey, int32> table(5);
    for (int32 key = 0; key < 16; ++key) {
        if (key != 5)
            table.Insert(CountingKey{key}, key);
    }
    table.Insert(CountingKey{4 + 23}, 0);  // home 4 is taken: stored in slot 5
    ASSERT_EQ(table.GetCapacity(), 23);
    ASSERT_EQ(table.Find(CountingKey{4 + 23}), 5);
    ASSERT_EQ(table.GetHomeCount(5), 0u);
    CountingKey::comparisons = 0;
    // Key 28's home slot 5 is occupied by 27 but counts no keys of its own, so the miss is decided
    // there without scanning the occupied slots after it.
    EXPECT_EQ(table.Find(CountingKey{5 + 23}), table.kNotFound);
    EXPECT_LE(CountingKey::comparisons, 1);  // only the key stored in the home slot itself
}

TEST(HashTableTest, AgreesWithAStandardMapUnderRandomChanges)
{
    GHashTable<int32, int32> table;
    std::unordered_map<int32, int32> reference;
    // The fixed seed makes the 20000 random edits repeatable. About a third are removals, and each
    // Remove result must match whether erase found the key.
    std::mt19937 random(7);
    std::uniform_int_distribution<int32> keys(0, 3000);
    for (int i = 0; i < 20000; ++i) {
        int32 key = keys(random);
        if (random() % 3 == 0) {
            EXPECT_EQ(table.Remove(key), reference.erase(key) == 1);
        } else {
            table.Insert(key, i);
            reference[key] = i;
        }
    }
    ASSERT_EQ(table.GetCount(), int32(reference.size()));
    for (int32 key = 0; key <= 3000; ++key) {
        auto it = reference.find(key);
        const int32* value = table.Lookup(key);
        if (it == reference.end())
            EXPECT_EQ(value, nullptr);
        else if (value == nullptr)
            ADD_FAILURE() << "missing key " << key;
        else
            EXPECT_EQ(*value, it->second);
    }
    // Counting occupied slots shows that removals left no slot marked occupied without an entry.
    int32 occupied = 0;
    for (int32 slot = 0; slot < table.GetCapacity(); ++slot)
        occupied += table.IsOccupied(slot) ? 1 : 0;
    EXPECT_EQ(occupied, table.GetCount());
}

TEST(HashTableTest, MovedTableKeepsItsEntriesAndTheSourceStaysUsable)
{
    GHashTable<int32, int32> source;
    source.Insert(3, 30);
    // The moved-from source is empty but still accepts inserts.
    GHashTable<int32, int32> target(std::move(source));
    EXPECT_EQ(*target.Lookup(3), 30);
    EXPECT_EQ(source.Lookup(3), nullptr);
    source.Insert(4, 40);
    EXPECT_EQ(*source.Lookup(4), 40);
    target.RemoveAll();
    EXPECT_EQ(target.GetCount(), 0);
    EXPECT_EQ(target.Lookup(3), nullptr);
}

TEST(HashTableTest, TablesOfTablesSurviveGrowth)
{
    // Thirty inner tables force the outer table past capacity 7, so the inner tables must keep
    // their entries through growth.
    GHashTable<int32, GHashTable<int32, int32>> sections;
    for (int32 section = 0; section < 30; ++section) {
        GHashTable<int32, int32> entries;
        for (int32 key = 0; key < section; ++key)
            entries.Insert(key, section * 100 + key);
        sections.Insert(section, std::move(entries));
    }
    ASSERT_GT(sections.GetCapacity(), 7);
    for (int32 section = 0; section < 30; ++section) {
        const GHashTable<int32, int32>* entries = sections.Lookup(section);
        ASSERT_NE(entries, nullptr);
        EXPECT_EQ(entries->GetCount(), section);
        for (int32 key = 0; key < section; ++key)
            EXPECT_EQ(*entries->Lookup(key), section * 100 + key);
    }
}

}  // namespace
