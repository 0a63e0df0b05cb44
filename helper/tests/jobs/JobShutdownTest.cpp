// The helper ends: nothing the job manager does keeps it waiting. Running downloads are
// interrupted, later edits and picks end at once.

#include "helper/tests/jobs/JobTestSupport.h"

#include <QDir>

#include <future>
#include <string>
#include <utility>

using namespace jobtests;

namespace {

class JobShutdown : public JobManagerTest {};

TEST_F(JobShutdown, ARunningDownloadIsInterruptedAndNothingOfItIsLeft)
{
    const std::uint64_t size = 64 << 20;
    EditOutcome edit;
    ASSERT_NO_FATAL_FAILURE(StartSlowEdit("4711", "report.pdf", size, edit));

    mJobs->StopWaiting();
    const auto [done, error] = edit.get();
    EXPECT_FALSE(done);
    EXPECT_EQ(error, "Failed to download job. The edit was cancelled.");
    EXPECT_LT(mService->Received().back().answerBytes, size) << "the download ran to its end";
    EXPECT_TRUE(QDir(Downloads() + "/4711")
                    .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                    .isEmpty());
    EXPECT_TRUE(mOpened.empty());
}

TEST_F(JobShutdown, LaterEditsAndPicksEndAtOnceWithoutAskingAnybody)
{
    mService->AddJobWithContent("4711", "server", "report.pdf");
    mJobs->StopWaiting();
    std::string error;
    EXPECT_FALSE(Edit(EditBody("4711", "report.pdf"), error));
    EXPECT_EQ(error, "Failed to download job. The edit was cancelled.");
    EXPECT_TRUE(mService->Received().empty()) << "the web service was asked";
    EXPECT_FALSE(mJobs->JobInEdit("4711"));
    // No dialog comes up: this thread is the opener's, and nobody would answer one here.
    EXPECT_TRUE(mJobs->SelectJob(-1, false, "").isEmpty());
}

}  // namespace
