// VelmoraCrashReporter: started by Travok_Helper's crash handler with the crashed program's name,
// the dump path, the build text and the version text. Follows the stored behaviour: "Never"
// deletes the dump, "Ask user" shows the window, anything else writes the report and sends at once.

#include "crashreporter/CrashReporter.h"
#include "crashreporter/CrashReporterArguments.h"
#include "crashreporter/CrashReporterResources.h"
#include "crashreporter/ftp/GNFtpLibrary.h"
#include "foundation/services/GBasicFramework.h"
#include "foundation/services/GFileSystem.h"
#include "helper/crashsettings/CrashReporterSettings.h"

#include <QApplication>
#include <QFile>

namespace {

// The networking kit's library is looked for in the folder of the program's own executable.
void StartFtpLibrary()
{
    GPathName application;
    GFileSystem::GetApplicationPath(application);
    GNFtpSetLibraryFolder(GFileSystem::GetBundleExecutablePath(application).GetParent());
    GNFtpInitialize();
}

int Run(QApplication& application, const CrashReporterArguments& arguments)
{
    using namespace CrashReporterSettings;
    const QString behavior = NormalizeReporterBehavior(
        GetCrashReporterSetting(kReporterBehavior, QString::fromLatin1(kAskUser)).toString());
    CrashReporter window(arguments.applicationName, arguments.dumpPath, arguments.build, arguments.version,
                         behavior);
    if (behavior == QLatin1String(kNever)) {
        QFile::remove(arguments.dumpPath);
        return 0;
    }
    if (behavior == QLatin1String(kAskUser)) {
        window.show();
        window.activateWindow();
        window.raise();
        return application.exec();
    }
    window.WriteReport();
    window.StartUpload();
    return application.exec();
}

}  // namespace

int main(int argc, char** argv)
{
    CrashReporterArguments arguments;
    if (!ReadCrashReporterArguments(argc, argv, arguments))
        return kExitWrongArguments;
    if (!IsAcceptableDumpFile(arguments.dumpPath))
        return kExitRefusedDump;

    // Qt sees the program path alone: the crashed program's name and the other arguments are
    // data, never Qt options.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication application(qtArgc, qtArgv);
    BasicFrameworkInit();
    StartFtpLibrary();
    ApplyCrashReporterStyleSheet(application);
    // The window (inside Run) waits for its upload before the FTP library ends.
    const int exitCode = Run(application, arguments);
    GNFtpTerminate();
    try {
        BasicFrameworkExit();
    } catch (...) {  // the program ends either way
    }
    return exitCode;
}
