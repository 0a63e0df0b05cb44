/*
 * Tests GTable, a growable array whose element types must be bytewise relocatable, and
 * GTableIterator, a walker that stays usable while its table is changed. A parameterized suite
 * edits the table while element 2 is current and checks which elements the walk still reports.
 * Other tests cover removal by value during a walk, nested and backward walks, deleting the table
 * mid-walk, and capacity growth. They also cover appending an element of the same table and copy
 * and move.
 */
#include "foundation/core/GTable.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// Plain values and pointers are accepted as relocatable; std::string and std::vector are not.
static_assert(GIsRelocatable<int>::value);
static_assert(GIsRelocatable<const char*>::value);
static_assert(!GIsRelocatable<std::string>::value, "std::string may point into itself");
static_assert(!GIsRelocatable<std::vector<int>>::value);

namespace {

GTable<int> MakeTable(std::initializer_list<int> inValues)
{
    GTable<int> table;
    for (int value : inValues)
        table.Append(value);
    return table;
}

// Reads through begin and end, so range iteration is checked along with the contents.
std::vector<int> Contents(const GTable<int>& inTable)
{
    return std::vector<int>(inTable.begin(), inTable.end());
}

// One edit scenario: the edit to apply, the elements the walk should report, and the final
// contents.
struct WalkCase {
    const char* name;
    std::function<void(GTable<int>&)> actionOnTwo;  // runs while element 2 is current
    std::vector<int> visited;
    std::vector<int> after;
};

class TableWalkTest : public ::testing::TestWithParam<WalkCase> {};

TEST_P(TableWalkTest, VisitsEachRemainingElementOnce)
{
    const WalkCase& c = GetParam();
    GTable<int> table = MakeTable({1, 2, 3});
    std::vector<int> visited;
    GTableIterator<int> it(table);
    while (it.Next()) {
        visited.push_back(it.GetCurrent());
        if (it.GetCurrent() == 2)
            c.actionOnTwo(table);
    }
    EXPECT_EQ(visited, c.visited);
    EXPECT_EQ(Contents(table), c.after);
}

// Removing the current or an earlier element still leads the walk to the next element once, while
// removing a later element skips it. Elements inserted at or before the current position are not
// visited; those inserted after it or appended are.
INSTANTIATE_TEST_SUITE_P(
    Changes, TableWalkTest,
    ::testing::Values(
        WalkCase{"RemoveCurrent", [](GTable<int>& t) { t.RemoveAt(1); }, {1, 2, 3}, {1, 3}},
        WalkCase{"RemoveCurrentByValue", [](GTable<int>& t) { t.Remove(2); }, {1, 2, 3}, {1, 3}},
        WalkCase{"RemoveEarlier", [](GTable<int>& t) { t.RemoveAt(0); }, {1, 2, 3}, {2, 3}},
        WalkCase{"RemoveNext", [](GTable<int>& t) { t.RemoveAt(2); }, {1, 2}, {1, 2}},
        WalkCase{"RemoveCurrentThenNext",
                 [](GTable<int>& t) {
                     t.RemoveAt(1);
                     // Once the current element is gone, index 1 holds 3, so this call removes the
                     // element the walk would visit next and the walk ends.
                     t.RemoveAt(1);
                 },
                 {1, 2},
                 {1}},
        WalkCase{"RemoveNextThenCurrent",
                 [](GTable<int>& t) {
                     t.RemoveAt(2);
                     // Removing 3 first and then the current 2 leaves only 1, with nothing further
                     // to visit.
                     t.RemoveAt(1);
                 },
                 {1, 2},
                 {1}},
        WalkCase{"RemoveAll", [](GTable<int>& t) { t.RemoveAll(); }, {1, 2}, {}},
        WalkCase{"InsertAtCurrent", [](GTable<int>& t) { t.Insert(1, 9); }, {1, 2, 3}, {1, 9, 2, 3}},
        WalkCase{"InsertAfterCurrent", [](GTable<int>& t) { t.Insert(2, 9); }, {1, 2, 9, 3}, {1, 2, 9, 3}},
        WalkCase{"InsertAtFront", [](GTable<int>& t) { t.Insert(0, 9); }, {1, 2, 3}, {9, 1, 2, 3}},
        WalkCase{"Append", [](GTable<int>& t) { t.Append(9); }, {1, 2, 3, 9}, {1, 2, 3, 9}},
        WalkCase{"RemoveCurrentInsertIntoGap",
                 [](GTable<int>& t) {
                     t.RemoveAt(1);
                     // 9 fills the gap left by the removed current element, so the walk treats it
                     // as already passed and goes on to 3.
                     t.Insert(1, 9);
                 },
                 {1, 2, 3},
                 {1, 9, 3}},
        WalkCase{"RemoveCurrentInsertBeforeGap",
                 [](GTable<int>& t) {
                     t.RemoveAt(1);
                     // Inserting before the gap moves the gap along with it, and the walk still
                     // continues with 3 only.
                     t.Insert(0, 9);
                 },
                 {1, 2, 3},
                 {9, 1, 3}}),
    [](const ::testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.name); });

TEST(TableTest, RemovingAValueThatIsCurrentRemovesThatOccurrence)
{
    GTable<int> table = MakeTable({5, 7, 5});
    GTableIterator<int> it(table);
    while (it.Next()) {
        // With index 2 current, Remove(5) deletes that occurrence, the last one, rather than the
        // first 5 at index 0.
        if (it.GetIndex() == 2)
            table.Remove(5);
    }
    EXPECT_EQ(Contents(table), (std::vector<int>{5, 7}));
    table.Remove(5);   // no walk: the first occurrence
    table.Remove(42);  // absent: nothing happens
    EXPECT_EQ(Contents(table), (std::vector<int>{7}));
}

TEST(TableTest, NestedWalksBothSurviveRemoval)
{
    // The inner walk removes 1 while both walks have 1 current. The outer walk still goes on to 2
    // and 3, and each later inner walk sees only 2 and 3.
    GTable<int> table = MakeTable({1, 2, 3});
    std::vector<int> outer;
    std::vector<int> inner;
    GTableIterator<int> a(table);
    while (a.Next()) {
        const int outerValue = a.GetCurrent();
        outer.push_back(outerValue);
        GTableIterator<int> b(table);
        while (b.Next()) {
            inner.push_back(b.GetCurrent());
            if (outerValue == 1 && b.GetCurrent() == 1)
                table.Remove(1);
        }
    }
    EXPECT_EQ(outer, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(inner, (std::vector<int>{1, 2, 3, 2, 3, 2, 3}));
}

TEST(TableTest, DestroyingTheTableFinishesItsWalks)
{
    // Deleting the table inside the loop ends the walk: Next returns false, the state is kFinished
    // and the index is -1.
    auto* table = new GTable<int>(MakeTable({1, 2, 3}));
    GTableIterator<int> it(*table);
    int steps = 0;
    while (it.Next()) {
        ++steps;
        delete table;
    }
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(it.GetState(), GTableIterator<int>::kFinished);
    EXPECT_EQ(it.GetIndex(), -1);
    EXPECT_FALSE(it.Next());
}

TEST(TableTest, BackwardWalkSurvivesRemovalOfCurrent)
{
    GTable<int> table = MakeTable({1, 2, 3});
    std::vector<int> visited;
    // The second argument true walks from the last element back; removing the current 2 still
    // leads on to 1.
    GTableIterator<int> it(table, true);
    while (it.Next()) {
        visited.push_back(it.GetCurrent());
        if (it.GetCurrent() == 2)
            table.RemoveAt(it.GetIndex());
    }
    EXPECT_EQ(visited, (std::vector<int>{3, 2, 1}));
}

TEST(TableTest, CapacityDoublesFromTwo)
{
    GTable<int> table;
    std::vector<int> capacities;
    // Appends give capacities 2, 4, 8 and 16, doubling only when full. Reserve does not shrink and
    // sets exactly the requested capacity when it is larger, 40 here.
    for (int i = 0; i < 9; ++i) {
        table.Append(i);
        capacities.push_back(table.GetCapacity());
    }
    EXPECT_EQ(capacities, (std::vector<int>{2, 2, 4, 4, 8, 8, 8, 8, 16}));
    table.Reserve(5);
    EXPECT_EQ(table.GetCapacity(), 16);
    table.Reserve(40);
    EXPECT_EQ(table.GetCapacity(), 40);
    EXPECT_EQ(Contents(table), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(TableTest, AppendingAnElementOfTheSameTableWhileItGrows)
{
    GTable<int> table = MakeTable({4, 5});
    ASSERT_EQ(table.GetCount(), table.GetCapacity());
    // The table is full, so this Append grows it while its argument refers into the old storage;
    // the value must still arrive as 4.
    table.Append(table[0]);
    EXPECT_EQ(Contents(table), (std::vector<int>{4, 5, 4}));
}

TEST(TableTest, CopyAndMove)
{
    GTable<int> source = MakeTable({1, 2});
    GTable<int> copy(source);
    copy.Append(3);
    EXPECT_EQ(Contents(source), (std::vector<int>{1, 2}));
    GTable<int> moved(std::move(copy));
    EXPECT_EQ(Contents(moved), (std::vector<int>{1, 2, 3}));
    // The moved-from table is left empty.
    EXPECT_TRUE(copy.IsEmpty());
    source = moved;
    EXPECT_EQ(Contents(source), (std::vector<int>{1, 2, 3}));
    source = MakeTable({8});
    EXPECT_EQ(Contents(source), (std::vector<int>{8}));
}

}  // namespace
