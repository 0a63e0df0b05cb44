// Travok_Helper: the background program with the local HTTP API on 127.0.0.1:55150..55152.

#include "base/StandardDescriptors.h"
#include "helper/app/DisplayNeed.h"
#include "helper/app/HelperInstanceLock.h"
#include "helper/app/HelperSettings.h"
#include "helper/app/LogoutHook.h"
#include "helper/app/TravokHelperApp.h"
#include "helper/crash/CrashHandler.h"
#include "helper/crashsettings/BoundedStandardOutput.h"
#include "helper/crashsettings/HelperLogFolder.h"
#include "helper/crashsettings/QtStartGuard.h"
#include "helper/crashsettings/UserFolders.h"
#include "helper/files/EarlierRunLeftovers.h"
#include "helper/jobs/JobFolders.h"
#include "network/support/ProcessLogRelay.h"
#include "network/support/ProcessLogWriter.h"
#include "network/webservice/TravokRESTClient.h"

#include <QGuiApplication>
#include <QSharedPointer>

#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

const char* const kBuildText = "1502809";
const char* const kVersionText = "04 update 6 Build 1502809";
const char* const kRunAsRootLine =
    "Travok_Helper runs as root: it serves only root's programs and browser, not those of the desktop's "
    "user; start it as that user";

// One helper per download folder: a second start names the running one and ends before it touches
// anything.
bool AnotherHelperRuns(const HelperInstanceLock& lock)
{
    if (lock.IsTakenByAnother())
        SayOnStderr(lock.RunningHelperLine());
    return lock.IsTakenByAnother();
}

// A start that cannot make sure it is the only one must not clear the download folder: it ends, and
// says why where both a terminal's user and an autostarted helper's user look.
bool LockIsUnusable(const HelperInstanceLock& lock, TravokCommunication::ProcessLogWriter& log)
{
    if (lock.Problem().isEmpty())
        return false;
    SayOnStderr(lock.Problem());
    log.LogError(lock.Problem());
    return true;
}

// A log that cannot be written is said where the person who started the helper looks, as a dump
// folder that cannot be used is: nothing else would tell.
void SayWhenTheLogCannotBeWritten(TravokCommunication::ProcessLogWriter& log)
{
    const QString problem = log.OpenProblem();
    if (!problem.isEmpty())
        SayOnStderr(QStringLiteral("Travok_Helper: nothing will be logged: %1 cannot be written (%2)")
                        .arg(log.FilePath(), problem));
}

// What the crash handler found at start goes into the log too: an autostarted helper's user never
// sees standard error.
void LogCrashHandlerNotes(TravokCommunication::ProcessLogWriter& log)
{
    for (const QString& note : CrashHandler::Instance().TakeLogNotes())
        log.LogError(QStringLiteral("Crash handler: %1").arg(note));
}

// Qt would keep the helper's settings, documents, log and dumps in folders of other names than the
// user's: the helper does not start, and says which folder is at fault.
bool UserFoldersAreTwins()
{
    const QString problem = UserFolderNameProblem({UserFolder::Config, UserFolder::Data, UserFolder::Cache,
                                                   UserFolder::Documents, UserFolder::Autostart});
    if (problem.isEmpty())
        return false;
    SayOnStderr("Travok_Helper does not start: " + problem.toUtf8()
                + ", and Qt would keep the helper's settings, documents, log and crash dumps in a folder of "
                  "another name. Nothing was written.");
    return true;
}

// The helper serves only its own user's programs and browser: started as root, it serves no desktop
// user's, which its starter must learn.
void SayWhenRunAsRoot()
{
    if (geteuid() == 0)
        SayOnStderr(QByteArray(kRunAsRootLine));
}

}  // namespace

int main(int argc, char** argv)
{
    travok::PrepareStandardDescriptors();
    BoundQtMessages();
    // Checked even before the crash handler, which would keep its dumps in such a twin too: a start
    // that is refused writes nothing anywhere.
    if (UserFoldersAreTwins())
        return EXIT_FAILURE;
    CrashHandler::Instance().Init(QString::fromUtf8(argc > 0 ? argv[0] : ""), QString::fromLatin1(kBuildText),
                                  QString::fromLatin1(kVersionText));

    // A setting for testing crash reporting: the armed crash handler turns this into a report.
    if (HelperSettings::ReadQAEnableCrash())
        __builtin_trap();

    // Qt would abort without a display, or with one that does not answer: that is no crash to
    // report, but something to tell the user.
    DisplayWaitNote displayWait("Travok_Helper");
    DisplayPatience patience;
    patience.tellWaiting = std::ref(displayWait);
    const DisplayFinding display = FindDisplay(ReadDisplayEnvironment(), SystemDisplayProbe(patience));
    const QString missingDisplay = MissingDisplayMessage(display);
    if (!missingDisplay.isEmpty()) {
        SayOnStderr(missingDisplay);
        return EXIT_FAILURE;
    }
    const HelperInstanceLock instanceLock(HelperInstanceLock::DefaultFile());
    if (AnotherHelperRuns(instanceLock))
        return EXIT_FAILURE;
    QSharedPointer<TravokCommunication::ProcessLogWriter> logger(new TravokCommunication::ProcessLogWriter(
        HelperLogFolder(), HelperSettings::ReadDebugLogging(), QString::fromLatin1(kHelperLogFileName)));
    SayWhenTheLogCannotBeWritten(*logger);
    LogCrashHandlerNotes(*logger);
    if (LockIsUnusable(instanceLock, *logger))
        return EXIT_FAILURE;
    SayWhenRunAsRoot();
    TravokRESTClient::Initialize(logger);
    Velmora::ILogInterface::SetCurrent(new Velmora::ProcessLogRelay(logger.data()));
    // No other helper of the user runs: what operations of an earlier run left half-done goes now.
    Velmora::ClearEarlierRunLeftovers(HelperDataFolder(), JobFolders::DownloadFolder());

    // Qt starts on the platform that answered. It may still fail to start there, or wait for ever (one
    // named on the command line, a display gone or silent since the probe): that is no crash either.
    std::vector<std::string> qtCommandLine = QtCommandLine({argv, argv + argc}, display.platformEntry);
    std::vector<char*> qtArguments;
    for (std::string& argument : qtCommandLine)
        qtArguments.push_back(argument.data());
    int qtArgc = static_cast<int>(qtArguments.size());
    qtArguments.push_back(nullptr);
    std::optional<QtStartGuard> startGuard(
        std::in_place,
        [&logger](const QString& message) {
            const QString line = MissingDisplayMessage(
                {DisplayKind::Unreachable, QString(),
                 QStringLiteral("Qt could not start on its platform (%1)").arg(message), QString()});
            SayOnStderr(line);
            logger->LogError(line);
            return EXIT_FAILURE;
        },
        std::ref(displayWait));
    auto* application = new TravokHelperApp(qtArgc, qtArguments.data(), logger.data());
    startGuard.reset();
    QGuiApplication::setQuitOnLastWindowClosed(false);
    SetLogoutHandler([application] { application->Shutdown(); });

    const int exitCode = QApplication::exec();
    application->Finalize();
    TravokRESTClient::Finalize();
    delete application;
    Velmora::ILogInterface::ResetCurrent();
    logger.reset();
    return exitCode;
}
