#pragma once

// Our own in-process crash catcher: on a fatal signal it writes a minidump of the process (every
// thread, stopped meanwhile by a clone of the process, see DumperProcess.h) into a dump folder and
// reports it through a callback, all without allocating or locking, then lets the process end
// with the signal.

#include <signal.h>

#include <string>

namespace google_breakpad {

class ExceptionHandler {
public:
    // Asked first on a crash; false leaves the crash alone (no dump, no callback).
    using FilterCallback = bool (*)(void* context);
    // Called after the dump "<folder>/<minidump id>.dmp" was written (succeeded), or tried: a dump
    // that could not be written whole is removed before.
    using MinidumpCallback = bool (*)(const char* dumpFolder, const char* minidumpId, void* context,
                                      bool succeeded);
    // Called when the minidump callback itself crashed after a dump was written (the C library
    // failing while it starts a program), on the crashing thread, right before the process ends with
    // its first crash: it can still say so, without allocating. Not called again should it crash too.
    using CallbackCrashCallback = void (*)(const char* dumpFolder, const char* minidumpId, void* context);
    // Called before the dump's file "<folder>/<minidump id>.dmp" is created, for each id tried (a
    // call with another id means that the earlier one's file was never made), on the crashing thread
    // (no allocation, no lock): what it makes is there before the dump, and whatever it opens is held
    // until the dump is written, also by the process cloned to write it, should the crashed process be
    // killed meanwhile.
    using DumpStartCallback = void (*)(const char* dumpFolder, const char* minidumpId, void* context);

    // With install true, catches SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT and SIGTRAP at once,
    // on an alternate stack for the calling thread. Installs nothing when the dump folder cannot
    // be opened or another handler is installed already (see IsInstalled).
    ExceptionHandler(const std::string& dumpFolder, FilterCallback filter, MinidumpCallback callback,
                     void* context, bool install);
    // Gives the signals back to the actions they had before.
    ~ExceptionHandler();
    ExceptionHandler(const ExceptionHandler&) = delete;
    ExceptionHandler& operator=(const ExceptionHandler&) = delete;

    void SetCallbackCrashCallback(CallbackCrashCallback inCallback) { mCallbackCrashed = inCallback; }
    void SetDumpStartCallback(DumpStartCallback inCallback) { mDumpStarted = inCallback; }

    bool IsInstalled() const { return mInstalled; }
    const std::string& DumpFolder() const { return mDumpFolder; }
    // The dump folder, open while installed (-1 otherwise): a callback reaches it through this
    // whatever the length of its path.
    int DumpFolderDescriptor() const { return mDumpFolderFd; }

    // Runs on the crashing thread inside the signal handler.
    void HandleCrash(int signal, const siginfo_t* info, const void* userContext);
    // Runs on the crashing thread when the callback that HandleCrash called crashed in its turn.
    void TellCallbackCrashed() const;

private:
    bool Install();
    void Uninstall();

    std::string mDumpFolder;
    int mDumpFolderFd = -1;
    FilterCallback mFilter;
    MinidumpCallback mCallback;
    CallbackCrashCallback mCallbackCrashed = nullptr;
    DumpStartCallback mDumpStarted = nullptr;
    void* mContext;
    bool mInstalled = false;
    char mMinidumpId[40] = {};
};

}  // namespace google_breakpad
