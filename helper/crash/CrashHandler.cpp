#include "helper/crash/CrashHandler.h"

#include "foundation/core/PMacFileSystemSupport.h"
#include "helper/crash/CrashDumpFolder.h"
#include "helper/crashsettings/BoundedStandardOutput.h"
#include "helper/crashsettings/BoundedWrite.h"
#include "helper/crashsettings/CrashReporterSettings.h"
#include "helper/crashsettings/DumpFileNames.h"
#include "helper/crashsettings/LockedMarkFile.h"
#include "helper/crashsettings/ProgramFolder.h"
#include "helper/crashsettings/ReporterStopSignalSet.h"
#include "platform/minidump/ExceptionHandler.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <stdexcept>

extern char** environ;

namespace {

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

// A standard error nobody reads must not keep the crashed program from ending: the line is given up
// on then, as there is nowhere else to tell.
void TellOnStderr(const char* inLine, size_t inLength)
{
    WriteWithin(STDERR_FILENO, inLine, inLength, 500);
}

// The name heads a line of the dump's waiting mark, which holds three: a control character in it (a
// line break) would make the mark unreadable, and becomes "?".
std::string OneLineName(std::string inName)
{
    for (char& character : inName)
        if (static_cast<unsigned char>(character) < 0x20 || character == 0x7f)
            character = '?';
    return inName;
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
    // The callback runs with SIGCHLD ignored: the reporter starts with SIGCHLD at its default, and
    // with its stop signals (a logout's SIGTERM and SIGHUP, Ctrl+C's SIGINT, ...) held back until it
    // can tell why it ends, instead of ending unheard while it loads. Nothing else is blocked.
    const sigset_t stopSignals = ReporterStopSignalSet();
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigmask(&mSpawnAttributes, &stopSignals);
    posix_spawnattr_setsigdefault(&mSpawnAttributes, &defaults);
    // In a session of its own, as a detached program: the crashed program's terminal ends it
    // otherwise (the kernel hangs up the terminal's program group when the program that leads its
    // session ends, as a crashed helper run by tmux, script or ssh -t does).
    posix_spawnattr_setflags(&mSpawnAttributes,
                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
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
    mApplicationFileName = OneLineName(QFileInfo(programPath).fileName().toStdString());
    // Found by the bytes of the real executable's path: its folder's name need not be UTF-8 text.
    const std::string executable = OwnExecutablePath();
    mReporterPath = FindReporterBeside(executable);
    mReporterProblem =
        mReporterPath.empty()
            ? QStringLiteral("crashes will start no crash reporter: there is no \"%1\" beside \"%2\"")
                  .arg(QLatin1String(CrashReporterSettings::kReporterProgramName),
                       QString::fromStdString(PMacFileSupport::EscapedText(executable)))
            : QString();
    if (!mReporterProblem.isEmpty())
        SayOnStderr(QByteArray::fromStdString(mApplicationFileName) + ": " + mReporterProblem.toUtf8());
    mBuildText = buildText.toStdString();
    mVersionText = versionText.toStdString();
    mDumpFolder = PrepareCrashDumpFolder();
    if (mDumpFolder.path.isEmpty())
        SayOnStderr(QByteArray::fromStdString(mApplicationFileName)
                    + ": crashes will leave no dump: " + mDumpFolder.refusal.toLocal8Bit());
    InstallExceptionHandler(mDumpFolder.path, &CrashHandler::OnMinidumpWritten, this);
    if (mExceptionHandler) {
        mExceptionHandler->SetCallbackCrashCallback(&CrashHandler::OnReporterStartCrashed);
        mExceptionHandler->SetDumpStartCallback(&CrashHandler::OnDumpStarted);
    }
}

QStringList CrashHandler::TakeLogNotes()
{
    QStringList notes;
    if (!mDumpFolder.refusal.isEmpty())
        notes << QStringLiteral("crashes will leave no dump: %1").arg(mDumpFolder.refusal);
    else if (!mReporterProblem.isEmpty())
        notes << mReporterProblem;
    return notes + TakeCrashMarkNotes(mDumpFolder.path);
}

QString CrashHandler::GetReporterPath(const QString& programPath)
{
    return QFile::decodeName(
        QByteArray::fromStdString(FindReporterBeside(QFile::encodeName(programPath).toStdString())));
}

std::string CrashHandler::FindReporterBeside(const std::string& programPath)
{
    // Both programs are installed in one folder.
    char real[PATH_MAX];
    if (programPath.empty() || !realpath(programPath.c_str(), real))
        return std::string();
    std::string reporter(real);
    reporter.erase(reporter.rfind('/') + 1);
    reporter += CrashReporterSettings::kReporterProgramName;
    struct stat status = {};
    if (!realpath(reporter.c_str(), real) || stat(real, &status) != 0 || !S_ISREG(status.st_mode))
        return std::string();
    return real;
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
        self->DropWaitingMark();
        self->TellDumpNotWritten(dumpFolder, minidumpId);
        return true;
    }
    // Any path the system takes fits, and the crash says so when the dump's would not. The reporter's
    // report and marks beside the dump must be paths too.
    char dumpPath[PATH_MAX];
    size_t pathLength = 0;
    const char* unreported = nullptr;
    if (!AppendTexts(dumpPath, pathLength, {dumpFolder, "/", minidumpId, ".dmp"}))
        unreported = "its path is longer than a path may be";
    else if (pathLength > kLongestDumpPath)
        unreported = "its path leaves no room for the crash reporter's files beside it";
    else if (self->mReporterPath.empty())
        unreported = "there is no crash reporter beside the program";
    if (unreported) {
        self->DropWaitingMark();
        self->TellDumpNotReported(dumpFolder, minidumpId, unreported);
        return true;
    }

    // The dump waits for a reporter before one starts: whenever this one is stopped or killed, the
    // next takes it up.
    self->MarkWaiting(minidumpId);

    // Nobody waits for the reporter: it must not stay behind as a zombie.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    ignore.sa_flags = SA_NOCLDWAIT;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGCHLD, &ignore, nullptr);

    char* const arguments[] = {const_cast<char*>(self->mReporterPath.c_str()),
                               const_cast<char*>(self->mApplicationFileName.c_str()),
                               dumpPath,
                               const_cast<char*>(self->mBuildText.c_str()),
                               const_cast<char*>(self->mVersionText.c_str()),
                               nullptr};
    if (posix_spawn(nullptr, self->mReporterPath.c_str(), &self->mSpawnFileActions, &self->mSpawnAttributes,
                    arguments, environ)
        != 0)
        self->TellDumpNotReported(dumpFolder, minidumpId, "the crash reporter could not be started");
    return true;
}

void CrashHandler::OnReporterStartCrashed(const char* dumpFolder, const char* minidumpId, void* context)
{
    const auto* self = static_cast<const CrashHandler*>(context);
    if (self && dumpFolder && minidumpId)
        self->TellDumpNotReported(dumpFolder, minidumpId,
                                  "the crash reporter could not be started (the program crashed again while "
                                  "it started it)");
}

void CrashHandler::OnDumpStarted(const char* dumpFolder, const char* minidumpId, void* context)
{
    const auto* self = static_cast<const CrashHandler*>(context);
    if (self && dumpFolder && minidumpId)
        self->BeginWaitingMark(minidumpId);
}

void CrashHandler::BeginWaitingMark(const char* minidumpId) const
{
    const int folder = mExceptionHandler ? mExceptionHandler->DumpFolderDescriptor() : -1;
    char written[sizeof mWaitingMarkName];
    size_t writtenLength = 0;
    if (folder < 0 || !AppendTexts(written, writtenLength, {minidumpId, ".dmp", kDumpWaitingWrittenSuffix}))
        return;
    if (mWaitingMark >= 0 && strcmp(written, mWaitingMarkName) == 0)
        return;
    // Begun for another id, whose dump's name was taken: that dump was never made.
    DropWaitingMark();
    // Locked until the mark has its name: a reporter that finds it unlocked knows its writers are gone.
    const int file = CreateLockedMarkFile(folder, written);
    if (file < 0)
        return;
    bool whole = true;
    for (const char* text :
         {mApplicationFileName.c_str(), "\n", mBuildText.c_str(), "\n", mVersionText.c_str()})
        whole = whole && write(file, text, strlen(text)) == ssize_t(strlen(text));
    if (!whole) {
        unlinkat(folder, written, 0);
        close(file);
        return;
    }
    mWaitingMark = file;
    memcpy(mWaitingMarkName, written, writtenLength + 1);
}

void CrashHandler::DropWaitingMark() const
{
    const int folder = mExceptionHandler ? mExceptionHandler->DumpFolderDescriptor() : -1;
    if (mWaitingMark < 0)
        return;
    if (folder >= 0)
        unlinkat(folder, mWaitingMarkName, 0);
    close(mWaitingMark);
    mWaitingMark = -1;
}

void CrashHandler::MarkWaiting(const char* minidumpId) const
{
    // Begun before the dump's file was made, unless that failed: then now.
    BeginWaitingMark(minidumpId);
    const int folder = mExceptionHandler ? mExceptionHandler->DumpFolderDescriptor() : -1;
    char mark[128];
    size_t markLength = 0;
    if (mWaitingMark < 0)
        return;
    if (!AppendTexts(mark, markLength, {minidumpId, ".dmp", kDumpWaitingSuffix})
        || renameat(folder, mWaitingMarkName, folder, mark) != 0) {
        DropWaitingMark();
        return;
    }
    close(mWaitingMark);
    mWaitingMark = -1;
}

void CrashHandler::LeaveMark(const char* minidumpId, const char* kind, const char* text) const
{
    // Through the folder's descriptor: a path to the mark may be longer than the system takes.
    const int folder = mExceptionHandler ? mExceptionHandler->DumpFolderDescriptor() : -1;
    char name[128];
    size_t length = 0;
    if (folder < 0 || !AppendTexts(name, length, {minidumpId, kind}))
        return;
    const int mark = openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (mark < 0)
        return;
    if (write(mark, text, strlen(text)) < 0) {
        // the mark's name alone still tells of the crash
    }
    close(mark);
}

void CrashHandler::TellDumpNotWritten(const char* dumpFolder, const char* minidumpId) const
{
    // The mark's time is the crash's.
    LeaveMark(minidumpId, kDumpNotWrittenMark, "");

    char line[PATH_MAX + 512];
    size_t length = 0;
    AppendTexts(line, length,
                {mApplicationFileName.c_str(), ": the crash left no dump: it could not be written into \"",
                 dumpFolder, "\" (is the disk full?); no report is sent\n"});
    TellOnStderr(line, length);
}

void CrashHandler::TellDumpNotReported(const char* dumpFolder, const char* minidumpId, const char* why) const
{
    LeaveMark(minidumpId, kDumpNotReportedMark, why);

    char line[2 * PATH_MAX];
    size_t length = 0;
    AppendTexts(line, length,
                {mApplicationFileName.c_str(), ": the crash left the dump \"", minidumpId, ".dmp\" in \"",
                 dumpFolder, "\", but no report is made: ", why, "\n"});
    TellOnStderr(line, length);
}
