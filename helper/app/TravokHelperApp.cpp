#include "helper/app/TravokHelperApp.h"

#include "base/EscapedText.h"
#include "helper/app/HelperInstanceLock.h"
#include "helper/app/HelperSettings.h"
#include "helper/app/OriginConsent.h"
#include "helper/app/StopDeadline.h"
#include "helper/crashsettings/BoundedStandardOutput.h"
#include "helper/crashsettings/SettingsScan.h"
#include "helper/files/EarlierRunLeftovers.h"
#include "helper/server/TravokHelperServerImpl.h"
#include "httpserver/server/PeerSocketOwner.h"

#include <QDialog>
#include <QEvent>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr int kFirstPort = 55150;
constexpr int kPortCount = 3;
constexpr std::size_t kWorkerThreads = 6;
constexpr int kMaxQueueSize = 4096;
constexpr long kIdleTimeoutSeconds = 5;
constexpr long kContentTimeoutSeconds = 3600;
// A page's first call waits in its browser until the user answered whether the page may reach this
// computer's services: its silent connection is kept meanwhile, for an hour, as long as few wait.
constexpr long kPatientTimeoutSeconds = 3600;
constexpr std::size_t kMaxPatientConnections = 16;

QString UserText(uid_t user)
{
    passwd entry = {};
    passwd* found = nullptr;
    char names[4096];
    const QString name = getpwuid_r(user, &entry, names, sizeof names, &found) == 0 && found
                             ? QString::fromLocal8Bit(found->pw_name)
                             : QStringLiteral("without a name");
    return QStringLiteral("user %1, uid %2").arg(name).arg(user);
}

// Pages try the ports in turn: a program that listens on a lower one gets their requests first,
// whoever it is. The operator learns whose it is.
void SayWhoHoldsTheLowerPorts(unsigned short port, TravokCommunication::ProcessLogWriter& log)
{
    for (int lower = kFirstPort; lower < port; ++lower) {
        const PeerSocketOwner holder = FindListeningSocketOwner(static_cast<unsigned short>(lower));
        if (holder.finding != PeerSocketOwner::Finding::kFound)
            continue;
        const QString line = QStringLiteral(
                                 "Port %1 is taken by another program (%2): web pages that try that "
                                 "port first send their requests to it.")
                                 .arg(lower)
                                 .arg(UserText(holder.user));
        SayOnStdout(line);
        log.LogInfo(line);
    }
}

// Where the helper can be reached and where it logs, for the person who started it, and for a later
// start of the same user. A log that cannot be written is said as at the start.
void PrintStartLines(unsigned short port, TravokCommunication::ProcessLogWriter& log)
{
    const QString address = QStringLiteral("http://127.0.0.1:%1/api/v1/").arg(port);
    HelperInstanceLock::RecordAddress(address);
    const QString problem = log.OpenProblem();
    const QString logLine =
        problem.isEmpty() ? log.FilePath()
                          : QStringLiteral("none, %1 cannot be written (%2)").arg(log.FilePath(), problem);
    SayOnStdout(QStringLiteral("Travok_Helper serves %1").arg(address));
    SayOnStdout(QStringLiteral("Its log: %1").arg(logLine));
    SayWhoHoldsTheLowerPorts(port, log);
}

// What an administrator wrote that is not used would leave pages refused, or the programs otherwise
// than meant, without a word of why.
void SayUnusedSettings(const HelperSettings::AllowedOrigins& allowed,
                       TravokCommunication::ProcessLogWriter* log)
{
    QStringList lines = HelperSettings::SettingsFileProblems();
    for (const HelperSettings::UnusableOrigin& origin : allowed.unusable) {
        const QString where = QStringLiteral("AllowedOrigins in %1, line %2, holds \"%3\"")
                                  .arg(origin.file)
                                  .arg(origin.line)
                                  .arg(QString::fromStdString(
                                      travok::text::EscapedText(OddBytesKept(origin.entry).toStdString())));
        lines << where
                     + (origin.wildcard
                            ? QStringLiteral(
                                ": a wildcard matches no page (a browser sends its page's own host): it is "
                                "ignored; list each origin")
                            : QStringLiteral(
                                ", which can be no web page's origin (a browser sends \"https://host\" "
                                "or \"http://host:port\"): it is ignored"));
    }
    for (const QString& line : lines) {
        SayOnStderr(QStringLiteral("Travok_Helper: ") + line);
        if (log)
            log->LogWarning(line);
    }
}

// A server that could not serve (no free port) ends the program with an error its starter sees.
void QuitWithOutcome(const QString& serverFailure)
{
    if (serverFailure.isEmpty()) {
        QCoreApplication::quit();
        return;
    }
    SayOnStderr(QStringLiteral("Travok_Helper cannot serve on 127.0.0.1, ports %1 to %2: %3")
                    .arg(kFirstPort)
                    .arg(kFirstPort + kPortCount - 1)
                    .arg(serverFailure));
    QCoreApplication::exit(EXIT_FAILURE);
}

// As if the user had cancelled each open dialog.
void RejectOpenDialogs()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible())
            dialog->reject();
}

}  // namespace

TravokHelperApp::TravokHelperApp(int& argc, char** argv, TravokCommunication::ProcessLogWriter* logger)
    : QApplication(argc, argv), mLogger(logger)
{
    // Before anything is served, and once Qt knows the program's name, which names the requests'
    // temporary folders.
    Velmora::ClearEarlierRequestFolders(applicationName());
    connect(&mManager, &TravokHTTPServerManager::Finished, this,
            [this] { QuitWithOutcome(mManager.RunFailure()); });
    using Socket = SimpleWeb::HTTP;
    HelperSettings::AllowedOrigins allowed = HelperSettings::ReadAllowedOrigins();
    SayUnusedSettings(allowed, logger);
    mOriginConsent = std::make_unique<OriginConsent>(
        std::move(allowed.origins), HelperSettings::ReadAllowAnyOrigin(), DesktopOriginPrompter(), logger);
    if (allowed.incomplete)
        mOriginConsent->Policy()->SetAllowedListIncomplete();
    mRoutes = std::make_shared<TravokHelperServerImpl<Socket>>(logger);

    TravokHTTPServerConfig<Socket> config(logger);
    config.mPort = kFirstPort;
    config.mImpl = mRoutes;
    config.mPortCount = kPortCount;
    config.mIOThreads = 1;
    config.mWorkerThreads = kWorkerThreads;
    config.mIdleTimeout = kIdleTimeoutSeconds;
    config.mContentTimeout = kContentTimeoutSeconds;
    config.mLocalhostOnly = true;
    // On Linux address reuse lets a restart bind over the last run's lingering connections
    // (TIME-WAIT); a second listener on a port in use still fails, as that needs SO_REUSEPORT.
    config.mReuseAddress = true;
    config.mMaxQueueSize = kMaxQueueSize;
    // Other users of the machine reach 127.0.0.1 too: their programs and pages are not this user's.
    config.mOwnUserOnly = true;
    config.mPatientTimeout = kPatientTimeoutSeconds;
    config.mMaxPatientConnections = kMaxPatientConnections;
    config.mOrigins = mOriginConsent->Policy();
    config.mOnStopRequested = [this] { ShutdownLater(); };
    if (logger)
        config.mOnListening = [logger](unsigned short port) { PrintStartLines(port, *logger); };
    mManager.AddHTTPServer(std::make_unique<TravokHTTPServer<Socket>>(std::move(config)));
    mManager.Start();
}

TravokHelperApp::~TravokHelperApp() = default;

void TravokHelperApp::Finalize()
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (mLogger)
        mLogger->LogDebug(QStringLiteral("TravokHelperApp::Finalize"));
    if (mFinalized)
        return;
    const StopDeadline deadline(kStopBoundMs, mLogger);
    mManager.Stop();
    mFinalized = true;
}

void TravokHelperApp::Shutdown()
{
    // A dialog's own event loop may be the one running this: it ends once this returns, while
    // the handler that waited for it has its empty answer already.
    mRoutes->StopWaiting();
    RejectOpenDialogs();
    Finalize();
}

void TravokHelperApp::ShutdownLater()
{
    QMetaObject::invokeMethod(this, &TravokHelperApp::Shutdown, Qt::QueuedConnection);
}

bool TravokHelperApp::event(QEvent* event)
{
    if (event->type() == QEvent::Quit)
        Shutdown();
    return QApplication::event(event);
}
