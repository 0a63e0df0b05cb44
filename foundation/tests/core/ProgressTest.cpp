/*
 * Exercises progress reporting with a counting progressor driven by a GDefaultProgressCenter
 * through nested ranges. Each BeginRange opens a share of the enclosing range. Each
 * UpdateProgressor closes the innermost range and sets the progressor's value to the completed
 * fraction times its maximum. The tests also cover abort requests, per-thread range stacks and
 * handing over the default centre.
 */
#include "foundation/core/GDefaultProgressCenter.h"
#include "foundation/core/GErrorIDs.h"
#include "foundation/core/GException.h"
#include "foundation/core/GProgressor.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Counts how often each change hook is called, so a test can tell a real change from a repeated
// set.
class CountingProgressor : public GProgressor {
public:
    int valueChanges = 0;
    int maximumChanges = 0;
    int textChanges = 0;

protected:
    void OnValueChanged() override { ++valueChanges; }
    void OnMaximumChanged() override { ++maximumChanges; }
    void OnTextChanged() override { ++textChanges; }
};

// A centre with a counting progressor of maximum 200, owned by the centre.
struct CenterWithProgressor {
    GDefaultProgressCenter center;
    // A raw pointer kept only for inspection after SetProgressor hands the object to the centre.
    CountingProgressor* progressor = new CountingProgressor;

    CenterWithProgressor()
    {
        progressor->SetMaximum(200);
        center.SetProgressor(progressor);
    }
};

}  // namespace

TEST(ProgressTest, ProgressorNotifiesOnlyRealChanges)
{
    CountingProgressor progressor;
    // A new progressor reports -1 for both value and maximum until something is set.
    EXPECT_EQ(progressor.GetValue(), -1);
    EXPECT_EQ(progressor.GetMaximum(), -1);

    progressor.RaiseValue(5);
    EXPECT_EQ(progressor.GetValue(), 5);
    EXPECT_EQ(progressor.valueChanges, 1);
    // RaiseValue only moves the value up, so 3 after 5 is ignored and fires no hook, whereas
    // SetValue may lower it.
    progressor.RaiseValue(3);
    EXPECT_EQ(progressor.GetValue(), 5);
    EXPECT_EQ(progressor.valueChanges, 1);
    progressor.SetValue(3);
    EXPECT_EQ(progressor.GetValue(), 3);
    EXPECT_EQ(progressor.valueChanges, 2);

    progressor.SetMaximum(10);
    progressor.SetMaximum(10);
    EXPECT_EQ(progressor.maximumChanges, 1);
    progressor.SetText(GString("copying"));
    progressor.SetText(GString("copying"));
    EXPECT_EQ(progressor.textChanges, 1);
    EXPECT_TRUE(progressor.GetText() == GString("copying"));

    // Complete sets the value to the maximum, 10 here, and Reset returns it to -1.
    progressor.Complete();
    EXPECT_EQ(progressor.GetValue(), 10);
    progressor.Reset();
    EXPECT_EQ(progressor.GetValue(), -1);
}

TEST(ProgressTest, NestedRangesGiveTheCompletedFraction)
{
    CenterWithProgressor fixture;
    GDefaultProgressCenter& center = fixture.center;
    // With no open range the fraction is 1.0.
    EXPECT_EQ(center.GetFraction(), 1.0);

    center.BeginRange(1.0);
    center.BeginRange(0.5);
    center.UpdateProgressor();
    EXPECT_EQ(fixture.progressor->GetValue(), 100);
    EXPECT_DOUBLE_EQ(center.GetFraction(), 0.5);

    // Closing the 0.2 level marks 0.2 of the level opened with 0.5, so the fraction becomes 0.5 +
    // 0.5 × 0.2 = 0.6, which is 120 of 200.
    center.BeginRange(0.5);
    center.BeginRange(0.2);
    center.UpdateProgressor();  // the third level is done by 0.2
    EXPECT_DOUBLE_EQ(center.GetFraction(), 0.6);
    EXPECT_EQ(fixture.progressor->GetValue(), 120);
    center.UpdateProgressor();
    EXPECT_EQ(fixture.progressor->GetValue(), 200);  // 0.5 + 0.5

    center.UpdateProgressor();
    EXPECT_EQ(center.GetFraction(), 1.0);
    EXPECT_EQ(fixture.progressor->GetValue(), 200);
}

TEST(ProgressTest, EndingTheOuterRangeLeavesNoStackAndCompletes)
{
    CenterWithProgressor fixture;
    fixture.center.BeginRange(1.0);
    fixture.center.BeginRange(0.5);
    fixture.center.UpdateProgressor();
    EXPECT_EQ(fixture.progressor->GetValue(), 100);  // outer range done by 0.5
    fixture.center.UpdateProgressor();
    EXPECT_EQ(fixture.center.GetFraction(), 1.0);
    EXPECT_EQ(fixture.progressor->GetValue(), 200);
    // Only the two updates count as value changes; the BeginRange calls add none.
    EXPECT_EQ(fixture.progressor->valueChanges, 2);
}

TEST(ProgressTest, DoneIsLimitedToTheWholeRange)
{
    CenterWithProgressor fixture;
    fixture.center.BeginRange(1.0);
    // Three halves would total 1.5, but the done amount is capped at the whole range, so the
    // fraction stays 1.0.
    for (int i = 0; i < 3; ++i) {
        fixture.center.BeginRange(0.5);
        fixture.center.UpdateProgressor();
    }
    EXPECT_DOUBLE_EQ(fixture.center.GetFraction(), 1.0);
    fixture.center.UpdateProgressor();
    EXPECT_EQ(fixture.progressor->GetValue(), 200);
}

TEST(ProgressTest, ValueNeverFallsInRaiseMode)
{
    CenterWithProgressor fixture;
    fixture.progressor->SetValue(150);
    fixture.center.BeginRange(1.0);
    fixture.center.BeginRange(0.25);
    // A quarter of 200 is 50, which is below the 150 already shown, so the value stays at 150.
    fixture.center.UpdateProgressor();
    EXPECT_EQ(fixture.progressor->GetValue(), 150);
    fixture.center.UpdateProgressor();
    fixture.center.ResetProgressor();
    EXPECT_EQ(fixture.progressor->GetValue(), -1);
}

TEST(ProgressTest, AbortIsReportedOnceAtTheNextRange)
{
    CenterWithProgressor fixture;
    fixture.center.RequestAbort();
    // The pending abort is thrown from BeginRange before anything is pushed, and the request is
    // used up, so the following BeginRange and CheckAbort succeed.
    EXPECT_THROW(fixture.center.BeginRange(1.0), GAbortException);
    EXPECT_EQ(fixture.center.GetFraction(), 1.0);  // nothing was pushed
    fixture.center.BeginRange(1.0);
    fixture.center.CheckAbort();
    fixture.center.UpdateProgressor();

    fixture.center.RequestAbort();
    try {
        fixture.center.CheckAbort();
        FAIL() << "no abort";
    } catch (const GException& exception) {
        EXPECT_EQ(exception.GetID(), GErrorID::kCanceled);
    }
    // The request was consumed by the throw above, so checking again passes.
    EXPECT_NO_THROW(fixture.center.CheckAbort());
}

TEST(ProgressTest, UpdateWithoutRangeChangesNothing)
{
    CenterWithProgressor fixture;
    // Closing a range that was never opened leaves the progressor at -1.
    fixture.center.UpdateProgressor();
    EXPECT_EQ(fixture.progressor->GetValue(), -1);
}

TEST(ProgressTest, ThreadsKeepTheirOwnRanges)
{
    GDefaultProgressCenter center;
    constexpr int kThreads = 8;  // more than the spare stacks the centre keeps
    std::vector<double> fractions(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Each thread opens its own outer range and a share between 0.1 and 0.5. Reading back
        // exactly its own share shows that ranges are not mixed between threads.
        threads.emplace_back([&center, &fractions, t] {
            for (int round = 0; round < 50; ++round) {
                center.BeginRange(1.0);
                center.BeginRange(0.1 * (t % 5 + 1));
                center.UpdateProgressor();
                fractions[t] = center.GetFraction();
                center.UpdateProgressor();
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_DOUBLE_EQ(fractions[t], 0.1 * (t % 5 + 1));
    // The main thread never opened a range, so it still sees 1.0.
    EXPECT_EQ(center.GetFraction(), 1.0);
}

TEST(ProgressTest, DefaultCenterIsHandedBackOwned)
{
    auto* first = new GDefaultProgressCenter;
    GAutoPtr<GProgressCenter> previous = GProgressCenter::SetDefault(first);
    EXPECT_EQ(GProgressCenter::GetDefault(), first);
    // Putting the previous centre back returns first as an owning pointer, so handedBack is now
    // responsible for it.
    GAutoPtr<GProgressCenter> handedBack = GProgressCenter::SetDefault(previous.Release());
    EXPECT_EQ(handedBack.Get(), first);
    EXPECT_TRUE(handedBack.Owns());
}
