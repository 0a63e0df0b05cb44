#pragma once

#include <QString>

// The command line the helper's crash handler starts the reporter with, after the program path:
// the crashed program's name, the dump path, the build text and the version text (UTF-8 each).
struct CrashReporterArguments {
    QString applicationName;
    QString dumpPath;
    QString build;
    QString version;
};

// Exit codes of the reporter besides 0.
const int kExitWrongArguments = -1;
const int kExitUploadFailed = 1;
const int kExitRefusedDump = 2;
const int kExitNoDisplay = 3;
const int kExitDumpNotDeleted = 4;
const int kExitNoMinidump = 5;
const int kExitReportNotWritten = 6;
const int kExitCannotWait = 7;
const int kExitUnusableFolders = 8;
// Ended by a stop signal (SIGTERM, SIGINT, SIGHUP, SIGQUIT): this plus the signal's number, as a shell tells
// a process the signal ended.
const int kExitStoppedBySignal = 128;

// False unless argc is exactly the program path plus the four arguments; nothing beyond argc is
// read.
bool ReadCrashReporterArguments(int argc, const char* const* argv, CrashReporterArguments& out);

// Only a dump the helper can have written is shown, uploaded or deleted: a regular file (a link is
// refused, not followed) whose name ends in ".dmp" after at least one character, which belongs to the
// user running the reporter, and whose path leaves room for the report and marks beside it
// (kLongestDumpPath). Empty when the file is acceptable, else why not.
QString RefuseDumpFile(const QString& path);

// A dump the crash handler could not write whole (a full disk) or any other file is no minidump:
// empty when the file starts with a minidump's header (its size and the signature "MDMP"), else why
// it does not.
QString WhyNoMinidump(const QString& path);
