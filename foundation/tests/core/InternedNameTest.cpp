/*
 * Checks that interning a byte name gives a handle whose record is shared by every equal name,
 * kept when the same name is interned again, left intact when the table grows, and the same
 * whichever thread interns it. All tests share one process-wide registry. The capacity test needs
 * that registry empty, so when earlier tests have already interned names it starts itself again
 * alone in a new test program and reports that run's exit status.
 */
#include "foundation/core/GInternedName.h"
#include "testing/ProgramWithOutputs.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

// Set only in the environment of the program started alone. If it is already set while the table
// is not empty, the test fails instead of starting yet another program.
constexpr const char* kFreshRegistry = "TRAVOK_FRESH_NAME_REGISTRY";

// It needs an empty registry: where names were interned earlier in this process (a shuffled or sharded
// run), it runs alone in a test program of its own.
TEST(InternedNameTest, FifthDistinctNameGrowsTheTableFromSevenToTwentyThreeSlots)
{
    const GInternedNameRegistry::Table& table = GInternedNameRegistry::GetTable();
    // A non-zero count means other tests interned names first. The run alone passes its output
    // straight through, and exit status 0 means the test passed there.
    if (table.GetCount() != 0) {
        ASSERT_EQ(std::getenv(kFreshRegistry), nullptr) << "names were interned before the test ran alone";
        EXPECT_EQ(travok::testing::RunTestAlone(
                      "InternedNameTest.FifthDistinctNameGrowsTheTableFromSevenToTwentyThreeSlots",
                      {std::string(kFreshRegistry) + "=1"}, STDOUT_FILENO, STDERR_FILENO),
                  0);
        return;
    }
    // Four names leave the capacity at 7 and the fifth takes it to 23. The first four must then
    // still resolve to their earlier records, so growing keeps every entry.
    EXPECT_EQ(table.GetCapacity(), 7);
    std::vector<GInternedName> handles(5);
    for (size_t i = 0; i < 4; ++i)
        InternName(handles[i], GBuffer(("first-" + std::to_string(i)).c_str()));
    EXPECT_EQ(table.GetCapacity(), 7);
    InternName(handles[4], GBuffer("fifth"));
    EXPECT_EQ(table.GetCapacity(), 23);
    for (size_t i = 0; i < 4; ++i) {
        GInternedName again;
        InternName(again, GBuffer(("first-" + std::to_string(i)).c_str()));
        EXPECT_EQ(again, handles[i]);
    }
}

TEST(InternedNameTest, EqualNamesShareOneRecord)
{
    GInternedName first, second, other;
    InternName(first, GBuffer("abc"));
    InternName(second, GBuffer("abc"));
    InternName(other, GBuffer("abd"));

    ASSERT_NE(first.record, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_NE(first, other);
    EXPECT_EQ(first.record->name, GBuffer("abc"));
    // A handle's hash is the hash of its name's bytes, so it matches a hash taken from the buffer
    // itself.
    EXPECT_EQ(first.Hash(), GBuffer("abc").Hash());
}

TEST(InternedNameTest, ReinterningKeepsTheRecordAndRenamingMovesIt)
{
    GInternedName handle;
    InternName(handle, GBuffer("same"));
    const GInternedNameRecord* record = handle.record;
    InternName(handle, GBuffer("same"));
    EXPECT_EQ(handle.record, record);
    InternName(handle, GBuffer("different"));
    EXPECT_NE(handle.record, record);
    EXPECT_EQ(handle.record->name, GBuffer("different"));
}

TEST(InternedNameTest, EmptyNameHasARecordDistinctFromNull)
{
    GInternedName empty, null;
    InternName(empty, GBuffer());
    ASSERT_NE(empty.record, nullptr);
    EXPECT_TRUE(empty.record->name.IsEmpty());
    // The empty name gets a real record with hash 0, and it still differs from a handle that was
    // never interned and whose record stays null.
    EXPECT_EQ(empty.record->hash, 0u);
    EXPECT_NE(empty, null);
}

TEST(InternedNameTest, RecordsSurviveTableGrowth)
{
    std::vector<GInternedName> handles(40);
    for (size_t i = 0; i < handles.size(); ++i)
        InternName(handles[i], GBuffer(("grow-" + std::to_string(i)).c_str()));
    // At least, not exactly, since names from earlier tests may have grown the table further.
    EXPECT_GE(GInternedNameRegistry::GetTable().GetCapacity(), 23);
    for (size_t i = 0; i < handles.size(); ++i) {
        GInternedName again;
        InternName(again, GBuffer(("grow-" + std::to_string(i)).c_str()));
        EXPECT_EQ(again, handles[i]);
        EXPECT_EQ(handles[i].record->name, GBuffer(("grow-" + std::to_string(i)).c_str()));
    }
}

TEST(InternedNameTest, ThreadsInterningTheSameNamesGetTheSameRecords)
{
    constexpr int kThreads = 4;
    constexpr int kNames = 50;
    // Each thread writes only its own row, and rows are compared only after every join.
    std::vector<std::vector<GInternedName>> results(kThreads, std::vector<GInternedName>(kNames));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&results, t] {
            for (int i = 0; i < kNames; ++i)
                InternName(results[t][i], GBuffer(("thread-" + std::to_string(i)).c_str()));
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int t = 1; t < kThreads; ++t)
        for (int i = 0; i < kNames; ++i)
            EXPECT_EQ(results[t][i], results[0][i]);
}
