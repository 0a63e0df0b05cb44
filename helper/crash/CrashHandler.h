#pragma once

#include "helper/crash/CrashDumpFolder.h"

#include <QString>
#include <QStringList>

#include <spawn.h>

#include <string>

namespace google_breakpad {
class ExceptionHandler;
}

// Turns a crash of Travok_Helper into a minidump and a started VelmoraCrashReporter.
//
// Start-up calls, before anything else (and before any other thread exists):
//     CrashHandler::Instance().Init(QString::fromUtf8(argv[0]), "1502809", "04 update 6 Build 1502809");
// Unless the crash reporter's setting "DisableCrashHandler" is true, the process is then armed
// for the rest of its life: a crash writes "<id>.dmp" into the user's private dump folder
// (PrepareCrashDumpFolder; when it cannot be used, Init says why on stderr and no dump is written),
// marks it as waiting for a reporter ("<id>.dmp.waiting", as the reporter's own turn does) and starts
// the reporter found beside the program's real executable with: reporter path, program file name,
// dump path, build text, version text. A dump that could not be written (a full disk) starts no
// reporter: the crash says so on stderr and leaves a mark for the next start's TakeLogNotes, as does
// a dump that no reporter could be started for (also when the start itself crashed).
class CrashHandler {
public:
    using MinidumpCallback = bool (*)(const char* dumpFolder, const char* minidumpId, void* context,
                                      bool succeeded);

    // The process-wide handler. It is never destroyed, so it stays armed until the process ends.
    static CrashHandler& Instance();

    // Throws std::runtime_error when the spawn attributes cannot be prepared.
    CrashHandler();
    // Takes the exception handler away first, so that the callback never runs on a destroyed
    // CrashHandler.
    virtual ~CrashHandler();
    CrashHandler(const CrashHandler&) = delete;
    CrashHandler& operator=(const CrashHandler&) = delete;

    // Prepares every text a crash needs and installs the exception handler (once).
    void Init(const QString& programPath, const QString& buildText, const QString& versionText);

    // What the program's log should hold once it exists: why crashes leave no dump (a refused dump
    // folder) or no report (no reporter), and each crash since an earlier start whose dump could not
    // be written or reported. Those crashes' marks are removed, so that each is told once.
    QStringList TakeLogNotes();

    // The reporter's executable "VelmoraCrashReporter" in the canonical folder of programPath, as a
    // canonical path; empty when no such file is there.
    static QString GetReporterPath(const QString& programPath);
    // The same for the bytes of a path, which need not be UTF-8 text.
    static std::string FindReporterBeside(const std::string& programPath);

    // Installs the exception handler writing into dumpFolder, unless "DisableCrashHandler" is true,
    // one is installed already or the folder is empty.
    void InstallExceptionHandler(const QString& dumpFolder, MinidumpCallback callback, void* context);

    // The exception handler's callback (context: the CrashHandler): starts the reporter for a dump
    // that was written; for one that was not, or that no reporter can be started for, it marks the
    // crash for the next start and says so on stderr. Runs in the crashed process: no allocation, no
    // lock. Always true (the crash has been handled).
    static bool OnMinidumpWritten(const char* dumpFolder, const char* minidumpId, void* context,
                                  bool succeeded);

    // The exception handler's callback for a crash inside OnMinidumpWritten: the dump is told as not
    // reported, as for a reporter that could not be started.
    static void OnReporterStartCrashed(const char* dumpFolder, const char* minidumpId, void* context);

    // The exception handler's callback before the dump's file is made: its waiting mark is begun, held
    // by its writers (the crashed process and the one cloned to write the dump) until the dump is done,
    // so that no dump is ever without its mark. A crashed program killed meanwhile leaves the dump to
    // the next reporter, which finishes such a mark once its writers are gone and takes the dump up:
    // sent when it was written whole, named when it is empty or was cut short (a mark whose dump never
    // came is removed).
    static void OnDumpStarted(const char* dumpFolder, const char* minidumpId, void* context);

    // Null until installed.
    const google_breakpad::ExceptionHandler* GetExceptionHandler() const { return mExceptionHandler; }

private:
    void TellDumpNotWritten(const char* dumpFolder, const char* minidumpId) const;
    void TellDumpNotReported(const char* dumpFolder, const char* minidumpId, const char* why) const;
    // Marks the dump "<id>.dmp" as waiting for a reporter: written whole under a name of its own
    // (BeginWaitingMark, locked meanwhile), then renamed; DropWaitingMark removes a begun one.
    void MarkWaiting(const char* minidumpId) const;
    void BeginWaitingMark(const char* minidumpId) const;
    void DropWaitingMark() const;
    // Creates the mark "<id><kind>" in the dump folder, holding text.
    void LeaveMark(const char* minidumpId, const char* kind, const char* text) const;

    google_breakpad::ExceptionHandler* mExceptionHandler = nullptr;
    CrashDumpFolder mDumpFolder;
    QString mReporterProblem;  // why crashes will start no reporter; empty when one was found
    // Prepared as plain zero-terminated UTF-8 for the callback.
    std::string mApplicationFileName;
    std::string mReporterPath;
    std::string mBuildText;
    std::string mVersionText;
    // The begun waiting mark, open (and locked) from the dump's start until it has its name; -1 otherwise.
    mutable int mWaitingMark = -1;
    mutable char mWaitingMarkName[128] = {};
    posix_spawnattr_t mSpawnAttributes;
    // The reporter inherits no descriptor but 0, 1 and 2 (Linux has no close-on-exec default).
    posix_spawn_file_actions_t mSpawnFileActions;
};
