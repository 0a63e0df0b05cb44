// VelmoraCrashReporter: started by Travok_Helper's crash handler with the crashed program's name,
// the dump path, the build text and the version text. Follows the stored behaviour: "Never"
// deletes the dump, "Always" writes the report and sends at once, "Ask user" (and any text that is
// none of these) shows the window. One reporter runs at a time for a user; a later one leaves its
// dump waiting for the one that runs (ReporterTurn). The behaviour is read before Qt starts: only
// "Ask user" needs a display, which is tried before Qt starts (DisplayReach). Every run ends with one
// line in the helper's log, and a failed run with one line on stderr (ReporterOutcome), also one that
// a stop signal ends (ReporterStopSignals) or whose display goes away (DisplayLossWatch).

#include "base/StandardDescriptors.h"
#include "crashreporter/CrashReporter.h"
#include "crashreporter/CrashReporterArguments.h"
#include "crashreporter/CrashReporterResources.h"
#include "crashreporter/DisplayLossWatch.h"
#include "crashreporter/ReporterFtpThread.h"
#include "crashreporter/ReporterOutcome.h"
#include "crashreporter/ReporterRun.h"
#include "crashreporter/ReporterStopSignals.h"
#include "crashreporter/ReporterTurn.h"
#include "crashreporter/ftp/GNFtpLibrary.h"
#include "foundation/core/PMacFileSystemImp.h"
#include "foundation/core/PMacFileSystemSupport.h"
#include "foundation/services/GBasicFramework.h"
#include "helper/crashsettings/BoundedStandardOutput.h"
#include "helper/crashsettings/CrashReporterSettings.h"
#include "helper/crashsettings/DisplayReach.h"
#include "helper/crashsettings/DumpFileNames.h"
#include "helper/crashsettings/ProgramFolder.h"
#include "helper/crashsettings/QtStartGuard.h"
#include "helper/crashsettings/UserFolders.h"

#include <QApplication>
#include <QFileInfo>
#include <QFileSystemWatcher>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace CrashReporterSettings;

// The folder of the program's own executable, opened by the bytes of its path and named through its
// descriptor (open for the rest of the run): a path made of text could name another folder, as one
// whose name is no UTF-8 text or whose letters another form of the same text would change.
GPathName OwnFolderForTheKit()
{
    static const int descriptor = open(OwnProgramFolder().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return PMacFileSystemImp::FromSystemText("/proc/self/fd/" + std::to_string(descriptor));
}

// The networking kit's library is looked for in the folder of the program's own executable only; a
// failure to load it names that folder as the user knows it, its odd bytes escaped.
void StartFtpLibrary()
{
    GNFtpSetLibraryFolder(OwnFolderForTheKit(), PMacFileSupport::EscapedText(OwnProgramFolder()));
    GNFtpInitialize();
}

// The program says once per run that it waits for its display.
DisplayWaitNote& DisplayWaitNoteOfTheRun()
{
    static DisplayWaitNote note(CrashReporterSettings::kReporterProgramName);
    return note;
}

// A dump that was sent goes: what it holds of the user's session is kept no longer than needed.
QString SentDumpRemoval(const CrashReporter& window)
{
    return window.DumpRemovalError().isEmpty()
               ? QString()
               : QStringLiteral("; the sent dump could not be removed: %1").arg(window.DumpRemovalError());
}

// A setting the user chose that could not be stored is named.
QString SettingProblem(const CrashReporter& window)
{
    return window.SettingError().isEmpty() ? QString() : QStringLiteral("; ") + window.SettingError();
}

// Why the sent dump went without its report, or empty when the report went too: it could not be
// written, or it was gone when its turn to be sent came.
QString MissingReport(CrashReporter& window)
{
    if (!window.GetReportFile())
        return QStringLiteral("it could not be written (%1)").arg(window.ReportError());
    if (!window.UploadThread().ReportSent())
        return QStringLiteral("it was gone when its turn to be sent came");
    return QString();
}

// The window says how many more crashes wait, as their marks come and go.
ReporterOutcome AskUser(QApplication& application, CrashReporter& window, ReporterRun& run)
{
    QFileSystemWatcher dumpFolder({QFileInfo(run.Arguments().dumpPath).absolutePath()});
    const auto showOthersWaiting = [&] { window.ShowOthersWaiting(run.OthersWaiting()); };
    QObject::connect(&dumpFolder, &QFileSystemWatcher::directoryChanged, &window, showOthersWaiting);
    showOthersWaiting();
    window.show();
    window.activateWindow();
    window.raise();
    const int exitCode = application.exec();
    if (!window.Sent()) {
        run.KeepOthersWaiting();
        // Cancel while the dump was being sent: the server may hold part of it.
        const QString result = window.UploadUnderWay() ? QStringLiteral(
                                   "the user stopped the upload; the dump stays, and the "
                                   "server may hold part of it")
                                                       : QStringLiteral("the user sent nothing");
        return {exitCode, result + SettingProblem(window)};
    }
    const QString missingReport = MissingReport(window);
    if (!missingReport.isEmpty())
        return {kExitReportNotWritten, QStringLiteral("the user sent the dump, but not its report: ")
                                           + missingReport + SentDumpRemoval(window)
                                           + SettingProblem(window)};
    return {0, QStringLiteral("the user sent the dump and its report") + SentDumpRemoval(window)
                   + SettingProblem(window)};
}

// Without a report the dump still goes; the outcome names what is missing, and why.
ReporterOutcome SendAtOnce(QApplication& application, CrashReporter& window)
{
    window.WriteReport();
    window.StartUpload();
    const int exitCode = application.exec();
    if (!window.Sent()) {
        QString result = QStringLiteral("the crash report was not sent: %1").arg(window.UploadError());
        if (!window.GetReportFile())
            result += QStringLiteral("; its report could not be written (%1)").arg(window.ReportError());
        return {exitCode, result};
    }
    const QString missingReport = MissingReport(window);
    if (!missingReport.isEmpty())
        return {kExitReportNotWritten, QStringLiteral("sent the dump, but not its report: ") + missingReport
                                           + SentDumpRemoval(window)};
    return {0, QStringLiteral("sent the dump and its report") + SentDumpRemoval(window)};
}

// The window and everything it stands on, Qt on the given platform (its entry as the user gave it,
// options included). The window exists, shown or not, until the FTP library ends: its destructor
// waits for the upload.
ReporterOutcome RunWithWindow(ReporterRun& run, ReporterStopSignals& stopSignals, const QString& behavior,
                              const QString& platform, char* programPath)
{
    const CrashReporterArguments& arguments = run.Arguments();
    const bool asking = behavior == QLatin1String(kAskUser);
    // Qt sees the program path and the platform alone: the crashed program's name and the other
    // arguments are data, never Qt options.
    char platformOption[] = "-platform";
    QByteArray platformEntry = platform.toLocal8Bit();
    std::vector<char*> qtArguments = {programPath, platformOption, platformEntry.data()};
    int qtArgc = static_cast<int>(qtArguments.size());
    qtArguments.push_back(nullptr);
    // Qt may still fail to start on a platform that the probe found: the dump stays, as without one.
    std::optional<QtStartGuard> startGuard;
    if (asking)
        startGuard.emplace(
            [&](const QString& message) {
                return run.End(behavior,
                               {kExitNoDisplay, QStringLiteral("cannot ask the user without a display (Qt "
                                                               "could not start on the platform \"%1\": "
                                                               "%2); the dump stays")
                                                    .arg(platform, message)});
            },
            std::ref(DisplayWaitNoteOfTheRun()));
    QApplication application(qtArgc, qtArguments.data());
    startGuard.reset();
    BasicFrameworkInit();
    StartFtpLibrary();
    ApplyCrashReporterStyleSheet(application);
    std::optional<ReporterStopSignals::LoopScope> stopScope(std::in_place, stopSignals);
    ReporterOutcome outcome;
    {
        CrashReporter window(arguments.applicationName, arguments.dumpPath, arguments.build,
                             arguments.version, behavior);
        // Known on the upload's thread as it ends: a stop that comes before the window learns of it
        // still tells that the dump was sent.
        QObject::connect(
            &window.UploadThread(), &ReporterFtpThread::Done, &window,
            [&run](bool error) {
                if (!error)
                    run.SetSent();
            },
            Qt::DirectConnection);
        std::optional<DisplayLossWatch> displayLoss;
        if (asking)
            displayLoss.emplace([&] {
                window.RemoveReport();
                std::fflush(nullptr);
                std::_Exit(run.EndAsTheDisplayWentAway(behavior));
            });
        outcome = asking ? AskUser(application, window, run) : SendAtOnce(application, window);
        if (stopSignals.Signal() != 0 && !window.Sent())
            outcome = StoppedOutcome(stopSignals.Signal());
    }
    stopScope.reset();
    GNFtpTerminate();
    try {
        BasicFrameworkExit();
    } catch (...) {  // the program ends either way
    }
    return outcome;
}

// Outside bytes (a path, a typed setting) as the outcome shows them: control characters (an escape
// sequence, a bidirectional override) escaped.
QString Shown(const QByteArray& bytes)
{
    return QString::fromStdString(PMacFileSupport::EscapedText(bytes.toStdString()));
}

// The stored behaviour. A text that is none of the known ones is taken as "Ask user", and the log
// names it: a dump leaves the machine only with the user's consent.
// A text that cannot be read, or that is none of the known ones, is "Ask user"; outProblem says why
// a stored text that could not be read was not followed.
QString ReadReporterBehavior(QString& outProblem)
{
    const TypedSettingText stored = GetCrashReporterText(kReporterBehavior, QString::fromLatin1(kAskUser));
    outProblem = stored.problem;
    const QString behavior = NormalizeReporterBehavior(stored.text);
    if (IsKnownReporterBehavior(behavior))
        return behavior;
    TellNote(QStringLiteral("the setting \"%1\" holds \"%2\", which is none of \"%3\", \"%4\" and \"%5\": "
                            "the user is asked")
                 .arg(QLatin1String(kReporterBehavior), Shown(behavior.toUtf8()), QLatin1String(kAskUser),
                      QLatin1String(kAlways), QLatin1String(kNever)));
    return QString::fromLatin1(kAskUser);
}

// Only a dump the helper can have written, and a minidump, is taken; else why not.
std::optional<ReporterOutcome> RefusedDump(const QString& dumpPath)
{
    const QString refusal = RefuseDumpFile(dumpPath);
    if (!refusal.isEmpty())
        return ReporterOutcome{
            kExitRefusedDump,
            QStringLiteral("refused the dump \"%1\": %2").arg(Shown(dumpPath.toUtf8()), refusal)};
    const QString noMinidump = WhyNoMinidump(dumpPath);
    if (!noMinidump.isEmpty())
        return ReporterOutcome{kExitNoMinidump,
                               QStringLiteral("the dump \"%1\" is no minidump (%2); nothing is sent")
                                   .arg(Shown(dumpPath.toUtf8()), noMinidump)};
    return std::nullopt;
}

ReporterOutcome Follow(ReporterRun& run, ReporterStopSignals& stopSignals, const QString& behavior,
                       char* programPath)
{
    if (behavior == QLatin1String(kNever))
        return run.DeleteDump();
    // A window that is never shown needs no display.
    if (behavior == QLatin1String(kAlways))
        return RunWithWindow(run, stopSignals, behavior, QStringLiteral("offscreen"), programPath);
    // Asking needs a window somebody sees, on a display that answers: Qt would abort on one that
    // does not, and would wait for ever on a platform that shows nothing.
    DisplayPatience patience;
    patience.tellWaiting = std::ref(DisplayWaitNoteOfTheRun());
    const DisplayFinding display = FindDisplay(ReadDisplayEnvironment(), SystemDisplayProbe(patience));
    if (display.kind != DisplayKind::Seen)
        return {kExitNoDisplay, QStringLiteral("cannot ask the user without a display (%1); %2")
                                    .arg(display.reason, QLatin1String(kDumpStays))};
    return RunWithWindow(run, stopSignals, behavior, display.platformEntry, programPath);
}

}  // namespace

int main(int argc, char** argv)
{
    travok::PrepareStandardDescriptors();
    BoundQtMessages();
    // A stop signal waits until the run can tell why it ended.
    ReporterStopSignals::HoldBack();
    // Qt would keep the settings and the log in folders of other names than the user's: neither is
    // read or written, and the outcome goes to standard error alone.
    const QString folderProblem = UserFolderNameProblem({UserFolder::Config, UserFolder::Data});
    if (!folderProblem.isEmpty()) {
        SayOnStderr(QByteArray(kReporterProgramName) + ": cannot run: " + folderProblem.toUtf8()
                    + ", and Qt would keep the reporter's settings and log in a folder of another name; the "
                      "dump stays");
        return kExitUnusableFolders;
    }
    CrashReporterArguments arguments;
    if (!ReadCrashReporterArguments(argc, argv, arguments)) {
        // No dump to keep: a stop signal ends the run as it comes, also while the log blocks.
        ReporterStopSignals::LetThrough();
        return TellOutcome(
            QString(), QString(),
            {kExitWrongArguments,
             QStringLiteral("refused the command line: 4 arguments expected (program name, dump path, "
                            "build, version), %1 given")
                 .arg(argc > 0 ? argc - 1 : 0)});
    }
    ReporterTurn turn(arguments.dumpPath);
    ReporterRun run(arguments, turn, argv[0]);
    ReporterStopSignals stopSignals([&run](int signal) { run.EndStopped(signal); });
    run.SetStopSignals(stopSignals);
    if (const std::optional<ReporterOutcome> refused = RefusedDump(arguments.dumpPath))
        return run.End(QString(), *refused);
    QString behaviorProblem;
    const QString behavior = ReadReporterBehavior(behaviorProblem);
    run.SetBehavior(behavior);
    const bool never = behavior == QLatin1String(kNever);
    const ReporterTurn::Turn taken = turn.Take(arguments, !never);
    const QString holder = turn.Holder().isEmpty() ? QString() : QStringLiteral(" (%1)").arg(turn.Holder());
    if (taken == ReporterTurn::Turn::Waiting && !never)
        return TellOutcome(
            arguments.dumpPath, behavior,
            {0, QStringLiteral("another crash reporter runs for this user%1: the dump waits for its turn")
                    .arg(holder)});
    if (taken == ReporterTurn::Turn::CannotWait)
        return TellOutcome(
            arguments.dumpPath, behavior,
            {kExitCannotWait, QStringLiteral("another crash reporter runs for this user%1, and the "
                                             "dump cannot wait for its turn: its mark could not be "
                                             "written (%2); the dump stays")
                                  .arg(holder, turn.MarkError())});
    if (taken == ReporterTurn::Turn::TakenUp)
        return run.End(behavior,
                       {0, QStringLiteral("another run of the crash reporter already took the dump up "
                                          "(it sent or deleted it, or found it gone): the dump and "
                                          "its mark are gone")});
    // The dump may have gone (or been replaced) otherwise while the run waited for its turn.
    if (const std::optional<ReporterOutcome> refused = RefusedDump(arguments.dumpPath))
        return run.End(behavior, *refused);
    ReporterOutcome outcome = Follow(run, stopSignals, behavior, argv[0]);
    if (!behaviorProblem.isEmpty())
        outcome.result += QStringLiteral("; ") + behaviorProblem;
    return run.End(behavior, outcome);
}
