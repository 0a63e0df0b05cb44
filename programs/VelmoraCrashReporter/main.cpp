// VelmoraCrashReporter: started by Travok_Helper's crash handler with the crashed program's name,
// the dump path, the build text and the version text. Follows the stored behaviour: "Never"
// deletes the dump, "Ask user" shows the window, anything else writes the report and sends at once.
// The behaviour is read before Qt starts: only "Ask user" needs a display, which is tried before Qt
// starts (DisplayReach). Every run ends with one line in the helper's log, and a failed run with one
// line on stderr (ReporterOutcome).

#include "crashreporter/CrashReporter.h"
#include "crashreporter/CrashReporterArguments.h"
#include "crashreporter/CrashReporterResources.h"
#include "crashreporter/ReporterOutcome.h"
#include "crashreporter/ftp/GNFtpLibrary.h"
#include "foundation/services/GBasicFramework.h"
#include "foundation/services/GFileSystem.h"
#include "helper/crashsettings/CrashReporterSettings.h"
#include "helper/crashsettings/DisplayReach.h"

#include <QApplication>
#include <QFile>

#include <vector>

namespace {

using namespace CrashReporterSettings;

// The networking kit's library is looked for in the folder of the program's own executable.
void StartFtpLibrary()
{
    GPathName application;
    GFileSystem::GetApplicationPath(application);
    GNFtpSetLibraryFolder(GFileSystem::GetBundleExecutablePath(application).GetParent());
    GNFtpInitialize();
}

ReporterOutcome DeleteDump(const QString& dumpPath)
{
    QFile dump(dumpPath);
    if (!dump.remove())
        return {kExitDumpNotDeleted, QStringLiteral("could not delete the dump: %1").arg(dump.errorString())};
    return {0, QStringLiteral("deleted the dump")};
}

ReporterOutcome AskUser(QApplication& application, CrashReporter& window)
{
    window.show();
    window.activateWindow();
    window.raise();
    const int exitCode = application.exec();
    return {exitCode, window.Sent() ? QStringLiteral("the user sent the dump and its report")
                                    : QStringLiteral("the user sent nothing")};
}

// Without a report the dump still goes; the outcome names what is missing, and why.
ReporterOutcome SendAtOnce(QApplication& application, CrashReporter& window)
{
    window.WriteReport();
    window.StartUpload();
    const int exitCode = application.exec();
    const QString missingReport =
        window.GetReportFile()
            ? QString()
            : QStringLiteral("its report could not be written (%1)").arg(window.ReportError());
    if (!window.Sent()) {
        QString result = QStringLiteral("the crash report was not sent: %1").arg(window.UploadError());
        if (!missingReport.isEmpty())
            result += QStringLiteral("; ") + missingReport;
        return {exitCode, result};
    }
    if (!missingReport.isEmpty())
        return {kExitReportNotWritten,
                QStringLiteral("sent the dump, but not its report: it could not be written (%1)")
                    .arg(window.ReportError())};
    return {exitCode, QStringLiteral("sent the dump and its report")};
}

// The window and everything it stands on, Qt on the given platform. The window exists, shown or
// not, until the FTP library ends: its destructor waits for the upload.
ReporterOutcome RunWithWindow(const CrashReporterArguments& arguments, const QString& behavior,
                              const QString& platform, char* programPath)
{
    const bool asking = behavior == QLatin1String(kAskUser);
    // Qt sees the program path and the platform alone: the crashed program's name and the other
    // arguments are data, never Qt options.
    char platformOption[] = "-platform";
    QByteArray platformName = platform.toLocal8Bit();
    std::vector<char*> qtArguments = {programPath, platformOption, platformName.data()};
    int qtArgc = static_cast<int>(qtArguments.size());
    qtArguments.push_back(nullptr);
    QApplication application(qtArgc, qtArguments.data());
    BasicFrameworkInit();
    StartFtpLibrary();
    ApplyCrashReporterStyleSheet(application);
    ReporterOutcome outcome;
    {
        CrashReporter window(arguments.applicationName, arguments.dumpPath, arguments.build,
                             arguments.version, behavior);
        outcome = asking ? AskUser(application, window) : SendAtOnce(application, window);
    }
    GNFtpTerminate();
    try {
        BasicFrameworkExit();
    } catch (...) {  // the program ends either way
    }
    return outcome;
}

ReporterOutcome Follow(const CrashReporterArguments& arguments, const QString& behavior, char* programPath)
{
    if (behavior == QLatin1String(kNever))
        return DeleteDump(arguments.dumpPath);
    // A window that is never shown needs no display.
    if (behavior != QLatin1String(kAskUser))
        return RunWithWindow(arguments, behavior, QStringLiteral("offscreen"), programPath);
    // Asking needs a window somebody sees, on a display that answers: Qt would abort on one that
    // does not, and would wait for ever on a platform that shows nothing.
    const DisplayFinding display = FindDisplay(ReadDisplayEnvironment(), SystemDisplayProbe());
    if (display.kind != DisplayKind::Seen)
        return {
            kExitNoDisplay,
            QStringLiteral("cannot ask the user without a display (%1); the dump stays").arg(display.reason)};
    return RunWithWindow(arguments, behavior, display.platform, programPath);
}

}  // namespace

int main(int argc, char** argv)
{
    CrashReporterArguments arguments;
    if (!ReadCrashReporterArguments(argc, argv, arguments))
        return TellOutcome(
            QString(), QString(),
            {kExitWrongArguments,
             QStringLiteral("refused the command line: 4 arguments expected (program name, dump path, "
                            "build, version), %1 given")
                 .arg(argc > 0 ? argc - 1 : 0)});
    const QString refusal = RefuseDumpFile(arguments.dumpPath);
    if (!refusal.isEmpty())
        return TellOutcome(arguments.dumpPath, QString(),
                           {kExitRefusedDump,
                            QStringLiteral("refused the dump \"%1\": %2").arg(arguments.dumpPath, refusal)});
    const QString noMinidump = WhyNoMinidump(arguments.dumpPath);
    if (!noMinidump.isEmpty())
        return TellOutcome(
            arguments.dumpPath, QString(),
            {kExitNoMinidump, QStringLiteral("the dump \"%1\" is no minidump (%2); nothing is sent")
                                  .arg(arguments.dumpPath, noMinidump)});
    // A behaviour that cannot be read as text is the default one, and the outcome says why.
    const TypedSettingText stored = GetCrashReporterText(kReporterBehavior, QString::fromLatin1(kAskUser));
    const QString behavior = NormalizeReporterBehavior(stored.text);
    ReporterOutcome outcome = Follow(arguments, behavior, argv[0]);
    if (!stored.problem.isEmpty())
        outcome.result += QStringLiteral("; ") + stored.problem;
    return TellOutcome(arguments.dumpPath, behavior, outcome);
}
