#pragma once

#include "helper/jobs/JobManager.h"
#include "network/support/ProcessLogWriter.h"
#include "testing/TemporaryFolder.h"
#include "testing/WebServiceStandIn.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace jobtests {

// A UUID in lowercase text.
inline const QRegularExpression kUuid("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$");

// The one QApplication of the test program (dialogs and the desktop services need it).
void EnsureApplication();

// Runs the work on a thread of its own while this (the GUI) thread keeps processing events.
void RunBesideEventLoop(const std::function<void()>& work);

// The download folder and the Trash of the test home.
QString Downloads();
QString TrashFiles();
// Files in the Trash whose name starts with the prefix.
QStringList TrashedItems(const QString& prefix);

// Whether the work has ended (a result or an exception waits in the future).
template <class Result>
bool HasEnded(const std::future<Result>& work)
{
    return work.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

QString ReadAll(const QString& path);
void Write(const QString& path, const QByteArray& content);

// A job manager against a stand-in of the web service (token "secret"), with a debug log in a
// temporary folder and a file opener that only records what it is asked to open.
class JobManagerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new job manager (created on this thread), e.g. after the environment changed.
    void Restart();
    // JSON bodies with the service's URL and token; extra members are added or replace these.
    QString EditBody(const QString& jobId, const QString& jobName, const QVariantMap& extra = {}) const;
    QString ReplaceBody(const QString& jobId, const QVariantMap& extra = {}) const;
    bool Edit(const QString& body, std::string& error) { return mJobs->EditJob(body.toStdString(), error); }
    bool Replace(const QString& body, std::string& error)
    {
        std::vector<std::string> warnings;
        return mJobs->ReplaceJob(body.toStdString(), error, warnings);
    }
    QString LogText() const;
    // Starts an edit of a new job whose file the service sends slowly (1 MiB/s) and returns once its
    // download has begun (use in ASSERT_NO_FATAL_FAILURE); the edit's outcome and error come later.
    using EditOutcome = std::future<std::pair<bool, std::string>>;
    void StartSlowEdit(const QString& jobId, const QString& jobName, std::uint64_t size,
                       EditOutcome& outEdit);

    std::unique_ptr<travok::testing::WebServiceStandIn> mService;
    travok::testing::TemporaryFolder mLogFolder{"travok-joblog"};
    std::unique_ptr<TravokCommunication::ProcessLogWriter> mLog;
    std::unique_ptr<JobManager> mJobs;
    std::mutex mOpenedMutex;
    std::vector<QUrl> mOpened;
};

// Sets environment variables for one test and puts back what they were.
class ScopedEnvironment {
public:
    ~ScopedEnvironment();
    void Set(const char* name, const QByteArray& value);

private:
    // Each variable set and its earlier value (none: it was not set).
    std::vector<std::pair<std::string, std::optional<QByteArray>>> mEarlier;
};

}  // namespace jobtests
