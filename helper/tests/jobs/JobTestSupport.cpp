/*
 * Shared support for the job manager tests, which run against a local test web service.
 * EnsureApplication makes one QApplication for the whole process. JobManagerTest::SetUp
 * initialises the network library, starts the service with a token, opens a log file and calls
 * Restart, which builds a JobManager whose file opener only records URLs in mOpened. The body
 * helpers produce the compact JSON the manager parses, and ScopedEnvironment records every
 * variable it sets so that its destructor can restore them. TearDown deletes the manager, then the
 * service, removes the downloads and trash folders and terminates the network library.
 */
#include "helper/tests/jobs/JobTestSupport.h"

#include "network/GNNetworkLibrary.h"
#include "network/support/JsonConversions.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>

#include <atomic>
#include <thread>

namespace jobtests {

void EnsureApplication()
{
    // Once an application exists, later fixtures reuse it.
    if (QCoreApplication::instance())
        return;
    // argc and argv are static because QApplication keeps references to them for its whole life.
    // The application itself is never deleted.
    static int sArgc = 1;
    static char sName[] = "helper_tests";
    static char* sArgv[] = {sName, nullptr};
    static QApplication* sApplication = new QApplication(sArgc, sArgv);
    // Closing the last dialog window would otherwise quit the application that the rest of the
    // tests rely on.
    QApplication::setQuitOnLastWindowClosed(false);
    (void)sApplication;
}

// work runs on a worker thread while this thread processes events for up to 10 ms per round, so
// work that needs this thread's event loop can finish. join then waits for the worker to end.
void RunBesideEventLoop(const std::function<void()>& work)
{
    std::atomic<bool> theDone{false};
    std::thread theWorker([&] {
        work();
        theDone = true;
    });
    while (!theDone)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    theWorker.join();
}

QString Downloads()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/VelmoraTravokDocuments";
}

QString TrashFiles()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash/files";
}

QStringList TrashedItems(const QString& prefix)
{
    // Lists hidden items too and keeps only names that start with prefix.
    return QDir(TrashFiles())
        .entryList({prefix + "*"}, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

QString ReadAll(const QString& path)
{
    QFile file(path);
    // "(missing)" instead of an empty text makes a file that could not be read show up in the
    // output of a failed assertion.
    if (!file.open(QIODevice::ReadOnly))
        return "(missing)";
    return QString::fromUtf8(file.readAll());
}

void Write(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failed ASSERT here ends only this function, so the caller goes on with the file missing.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(content);
}

void JobManagerTest::SetUp()
{
    EnsureApplication();
    ASSERT_TRUE(GNInitialize());
    travok::testing::WebServiceStandInOptions options;
    options.token = "secret";
    mService = std::make_unique<travok::testing::WebServiceStandIn>(options);
    // The log writes log.txt into mLogFolder, which LogText reads back.
    mLog = std::make_unique<TravokCommunication::ProcessLogWriter>(QString::fromStdString(mLogFolder.Path()),
                                                                   1, "log.txt");
    Restart();
}

void JobManagerTest::TearDown()
{
    // The manager is deleted before the service, and both are deleted before their folders and the
    // network library go.
    mJobs.reset();
    mService.reset();
    QDir(Downloads()).removeRecursively();
    // By its clean path: "files/.." stops leading anywhere once "files" is gone.
    QDir(QFileInfo(TrashFiles()).absolutePath()).removeRecursively();
    GNTerminate();
}

void JobManagerTest::Restart()
{
    // The old manager is destroyed before the new one is created, so two managers never exist at
    // once.
    mJobs.reset();
    mJobs = std::make_unique<JobManager>(mLog.get());
    mJobs->SetFileOpener([this](const QUrl& url) {
        // The lock guards mOpened because the opener can be called from threads other than the
        // test's own.
        std::lock_guard<std::mutex> lock(mOpenedMutex);
        mOpened.push_back(url);
        return QString();
    });
}

QString JobManagerTest::EditBody(const QString& jobId, const QString& jobName, const QVariantMap& extra) const
{
    // jobName is set first and extra is inserted over it; ReplaceBody then lays the base keys of
    // the request under the result.
    QVariantMap body = {{"jobName", jobName}};
    body.insert(extra);
    return ReplaceBody(jobId, body);
}

QString JobManagerTest::ReplaceBody(const QString& jobId, const QVariantMap& extra) const
{
    QVariantMap body = {
        {"jobId", jobId}, {"twsUrl", QString::fromStdString(mService->Url())}, {"token", "secret"}};
    body.insert(extra);
    return VariantMapToJson(body, QJsonDocument::Compact);
}

QString JobManagerTest::LogText() const
{
    return ReadAll(QString::fromStdString(mLogFolder.File("log.txt")));
}

void JobManagerTest::StartSlowEdit(const QString& jobId, const QString& jobName, std::uint64_t size,
                                   EditOutcome& outEdit)
{
    // The job is made on the service at the given size, and SetRates slows the service so the
    // download stays running.
    mService->AddGeneratedJob(jobId.toStdString(), size, jobName.toStdString());
    mService->SetRates(0, 1 << 20);
    // The edit runs on its own thread through std::async, and outEdit then owns its result.
    outEdit = std::async(std::launch::async, [this, jobId, jobName] {
        std::string error;
        const bool done = Edit(EditBody(jobId, jobName), error);
        return std::make_pair(done, error);
    });
    // Waits until the service sees the request for /download/<jobId>, or until the edit has
    // already ended. In that case the assertion fails and reports the edit's error; get() is
    // evaluated only on failure.
    ASSERT_TRUE(mService->WaitForRequest("/download/" + jobId.toStdString(), [&] {
        return HasEnded(outEdit);
    })) << outEdit.get().second;
}

ScopedEnvironment::~ScopedEnvironment()
{
    // The latest first: a variable set twice gets the value it had before the first.
    for (auto earlier = mEarlier.rbegin(); earlier != mEarlier.rend(); ++earlier)
        if (earlier->second)
            qputenv(earlier->first.c_str(), *earlier->second);
        else
            qunsetenv(earlier->first.c_str());
}

void ScopedEnvironment::Set(const char* name, const QByteArray& value)
{
    // Records the earlier value, or nullopt when the variable was unset, before each change, and
    // every call adds an entry even when the name repeats.
    mEarlier.emplace_back(
        name, qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt);
    qputenv(name, value);
}

}  // namespace jobtests
