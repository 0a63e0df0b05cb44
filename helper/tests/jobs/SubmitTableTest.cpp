// The submits' table keeps a bounded number of submits: a page that picks again and again without
// submitting cannot make it grow for as long as the helper runs.
#include "helper/jobs/SubmitTable.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const auto kKeepNone = [](int) { return false; };

TEST(SubmitTable, ForgetsTheOldestSubmitsBeyondItsCapacity)
{
    SubmitTable table(3);
    for (int id = 1; id <= 5; ++id)
        table.Store(id, {QString("/picked/%1").arg(id)});
    EXPECT_EQ(table.Size(), 5) << "stored without a bound until asked to forget";

    EXPECT_EQ(table.ForgetOldest(kKeepNone), (std::vector<int>{1, 2}));
    EXPECT_EQ(table.Size(), 3);
    EXPECT_FALSE(table.Contains(1));
    EXPECT_TRUE(table.Paths(2).isEmpty());
    EXPECT_EQ(table.Paths(5), QStringList{"/picked/5"});
    EXPECT_TRUE(table.ForgetOldest(kKeepNone).empty()) << "within its capacity";
}

// Age is the order of storing, not of ids: a client may choose any id, and a submit stored again (a
// later pick for it) is the newest.
TEST(SubmitTable, AgeIsTheOrderOfStoring)
{
    SubmitTable table(2);
    table.Store(90, {"/a"});
    table.Store(7, {"/b"});
    table.Store(90, {"/c", "/a"});
    table.Store(3, {"/d"});
    EXPECT_EQ(table.ForgetOldest(kKeepNone), std::vector<int>{7});
    EXPECT_EQ(table.Paths(90), (QStringList{"/c", "/a"}));
}

// Submits that are kept (an upload runs, a selection is being answered) stay whatever their age; the
// next oldest go in their place, and the table may stay above its capacity when all are kept.
TEST(SubmitTable, KeepsTheSubmitsItIsToldToKeep)
{
    SubmitTable table(2);
    for (int id = 1; id <= 4; ++id)
        table.Store(id, {"/p"});
    EXPECT_EQ(table.ForgetOldest([](int id) { return id == 1; }), (std::vector<int>{2, 3}));
    EXPECT_TRUE(table.Contains(1));
    EXPECT_TRUE(table.ForgetOldest([](int) { return true; }).empty());

    table.Store(5, {"/p"});
    EXPECT_EQ(table.ForgetOldest([](int) { return true; }), std::vector<int>{});
    EXPECT_EQ(table.Size(), 3);
}

TEST(SubmitTable, TakesAndRemovesPaths)
{
    SubmitTable table;
    table.Store(1, {"/a", "/b", "/a"});
    table.RemovePath(1, "/a");
    table.RemovePath(2, "/a");
    EXPECT_EQ(table.Paths(1), (QStringList{"/b", "/a"}));
    EXPECT_EQ(table.Take(1), (QStringList{"/b", "/a"}));
    EXPECT_FALSE(table.Contains(1));
    EXPECT_EQ(table.Capacity(), 1000);
}

}  // namespace
