#include "helper/crash/CrashHandler.h"

#include "helper/crash/CrashDumpFolder.h"
#include "helper/crashsettings/CrashReporterSettings.h"
#include "platform/minidump/ExceptionHandler.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <stdexcept>

extern char** environ;

namespace {

// The program's real location: argv[0] can name anything.
QString RealProgramPath()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

// Appends the texts to the zero-terminated text in the buffer as far as they fit, without allocating
// (a crashed process may hold the allocator's lock). False when something was cut.
template <size_t Size>
bool AppendTexts(char (&ioBuffer)[Size], size_t& ioLength, std::initializer_list<const char*> inTexts)
{
    bool whole = true;
    for (const char* text : inTexts) {
        const size_t length = strlen(text);
        const size_t taken = length < Size - 1 - ioLength ? length : Size - 1 - ioLength;
        memcpy(ioBuffer + ioLength, text, taken);
        ioLength += taken;
        whole = whole && taken == length;
    }
    ioBuffer[ioLength] = '\0';
    return whole;
}

}  // namespace

CrashHandler& CrashHandler::Instance()
{
    static CrashHandler* instance = new CrashHandler;
    return *instance;
}

CrashHandler::CrashHandler()
{
    if (posix_spawnattr_init(&mSpawnAttributes) != 0)
        throw std::runtime_error("posix_spawnattr_init failed in crash handler init");
    // The callback runs with the crash signals blocked and SIGCHLD ignored: the reporter starts
    // with nothing blocked and SIGCHLD at its default.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigmask(&mSpawnAttributes, &none);
    posix_spawnattr_setsigdefault(&mSpawnAttributes, &defaults);
    posix_spawnattr_setflags(&mSpawnAttributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // In place of a close-on-exec default: the child closes every descriptor from 3 on before
    // it runs the reporter. Prepared here, so the crashed process allocates nothing.
    if (posix_spawn_file_actions_init(&mSpawnFileActions) != 0) {
        posix_spawnattr_destroy(&mSpawnAttributes);
        throw std::runtime_error("posix_spawn_file_actions_init failed in crash handler init");
    }
    if (posix_spawn_file_actions_addclosefrom_np(&mSpawnFileActions, 3) != 0) {
        posix_spawn_file_actions_destroy(&mSpawnFileActions);
        posix_spawnattr_destroy(&mSpawnAttributes);
        throw std::runtime_error("posix_spawn_file_actions_addclosefrom_np failed in crash handler init");
    }
}

CrashHandler::~CrashHandler()
{
    delete mExceptionHandler;
    posix_spawn_file_actions_destroy(&mSpawnFileActions);
    posix_spawnattr_destroy(&mSpawnAttributes);
}

void CrashHandler::Init(const QString& programPath, const QString& buildText, const QString& versionText)
{
    mApplicationFileName = QFileInfo(programPath).fileName().toStdString();
    mReporterPath = GetReporterPath(RealProgramPath()).toStdString();
    mBuildText = buildText.toStdString();
    mVersionText = versionText.toStdString();
    mDumpFolder = PrepareCrashDumpFolder();
    if (mDumpFolder.path.isEmpty())
        std::fprintf(stderr, "%s: crashes will leave no dump: %s\n", mApplicationFileName.c_str(),
                     mDumpFolder.refusal.toLocal8Bit().constData());
    InstallExceptionHandler(mDumpFolder.path, &CrashHandler::OnMinidumpWritten, this);
}

QStringList CrashHandler::TakeLogNotes()
{
    QStringList notes;
    if (!mDumpFolder.refusal.isEmpty())
        notes << QStringLiteral("crashes will leave no dump: %1").arg(mDumpFolder.refusal);
    return notes + TakeDumpNotWrittenNotes(mDumpFolder.path);
}

QString CrashHandler::GetReporterPath(const QString& programPath)
{
    // Both programs are installed in one folder.
    QString folder = QFileInfo(programPath).canonicalPath();
    if (folder.isEmpty())
        return QString();
    QFileInfo reporter(folder + QLatin1Char('/')
                       + QLatin1String(CrashReporterSettings::kReporterProgramName));
    QString path = reporter.canonicalFilePath();
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return QString();
    return path;
}

void CrashHandler::InstallExceptionHandler(const QString& dumpFolder, MinidumpCallback callback,
                                           void* context)
{
    if (GetCrashReporterSetting(QLatin1String(CrashReporterSettings::kDisableCrashHandler), false).toBool())
        return;
    if (mExceptionHandler || dumpFolder.isEmpty())
        return;
    auto handler = std::make_unique<google_breakpad::ExceptionHandler>(
        QFile::encodeName(dumpFolder).toStdString(), nullptr, callback, context, true);
    if (handler->IsInstalled())
        mExceptionHandler = handler.release();
}

bool CrashHandler::OnMinidumpWritten(const char* dumpFolder, const char* minidumpId, void* context,
                                     bool succeeded)
{
    const auto* self = static_cast<const CrashHandler*>(context);
    if (!self || !dumpFolder || !minidumpId || !*dumpFolder || !*minidumpId)
        return true;
    // There is nothing to report: a reporter would send nothing, or what is no dump.
    if (!succeeded) {
        self->TellDumpNotWritten(dumpFolder, minidumpId);
        return true;
    }
    char dumpPath[1024];
    size_t pathLength = 0;
    if (!AppendTexts(dumpPath, pathLength, {dumpFolder, "/", minidumpId, ".dmp"}))
        return true;
    if (self->mReporterPath.empty())
        return true;

    // Nobody waits for the reporter: it must not stay behind as a zombie.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    ignore.sa_flags = SA_NOCLDWAIT;
    sigemptyset(&ignore.sa_mask);
    if (sigaction(SIGCHLD, &ignore, nullptr) != 0)
        return true;

    char* const arguments[] = {const_cast<char*>(self->mReporterPath.c_str()),
                               const_cast<char*>(self->mApplicationFileName.c_str()),
                               dumpPath,
                               const_cast<char*>(self->mBuildText.c_str()),
                               const_cast<char*>(self->mVersionText.c_str()),
                               nullptr};
    posix_spawn(nullptr, self->mReporterPath.c_str(), &self->mSpawnFileActions, &self->mSpawnAttributes,
                arguments, environ);
    return true;
}

void CrashHandler::TellDumpNotWritten(const char* dumpFolder, const char* minidumpId) const
{
    // The mark "<folder>/<id>.notwritten": its time is the crash's.
    char path[1024];
    size_t pathLength = 0;
    if (AppendTexts(path, pathLength, {dumpFolder, "/", minidumpId, kDumpNotWrittenMark})) {
        const int mark = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (mark >= 0)
            close(mark);
    }

    char line[2048];
    size_t length = 0;
    AppendTexts(line, length,
                {mApplicationFileName.c_str(), ": the crash left no dump: it could not be written into \"",
                 dumpFolder, "\" (is the disk full?); no report is sent\n"});
    if (write(STDERR_FILENO, line, length) < 0)
        return;  // nowhere else to tell
}
