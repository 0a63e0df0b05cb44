#pragma once

#include <QString>

#include <mutex>

namespace TravokCommunication {

// The helper's text log: one flushed line per event, "yyyy-MM-dd hh:mm:ss.zzz [LEVEL] message".
// Every thread may log; lines never interleave. The file is emptied on every 500th line
// once it has grown beyond the size limit. The log may be a symbolic link to a regular file of the
// user's or to a character device, or a named pipe: a device or a pipe takes the lines without
// waiting (one that cannot take a line at once loses it) and is never emptied. A link to a standard
// output of the program (/dev/stderr, /dev/fd/1, /proc/self/fd/2) takes the lines where that output
// goes, whatever it is (a terminal, a pipe, a socket, a file the whole session writes), through the
// program's own descriptor, which is never changed or emptied; a link to any other descriptor of the
// program's (/dev/fd/4), or to a file the program has open for reading only (its input given with "<"),
// is refused.
class ProcessLogWriter {
public:
    // sizeInMiB 0: no debug lines and a 10 MiB limit; n > 0: debug lines and an n MiB limit.
    ProcessLogWriter(const QString& folder, quint32 sizeInMiB, const QString& fileName);
    virtual ~ProcessLogWriter();
    ProcessLogWriter(const ProcessLogWriter&) = delete;
    ProcessLogWriter& operator=(const ProcessLogWriter&) = delete;

    void LogInfo(const QString& message, const QString& argument = QString());
    void LogWarning(const QString& message, const QString& argument = QString());
    void LogError(const QString& message, const QString& argument = QString());
    void LogDebug(const QString& message, const QString& argument = QString());
    // Whether debug lines are written: callers skip building costly debug texts otherwise.
    bool IsDebugEnabled() const { return mDebugEnabled; }
    // The absolute path of the log file.
    QString FilePath() const;
    // Why the log file cannot be written (it is opened now unless it is open already); empty when it
    // can ("it is a named pipe that nobody reads" while no reader has it open). Lines are dropped
    // meanwhile, and each later line tries again.
    QString OpenProblem();

    // True when the whole line reached the log (not dropped by a full pipe, device or disk).
    bool Write(const QString& level, const QString& message, const QString& argument);
    // Whether the open log is the null device (a link to a standard output that a launcher closed, and
    // that was opened on /dev/null in its place): a line written there reaches nobody.
    bool LeadsNowhere();
    void TruncateIfNeeded();

    // What the open log is: how it is written and whether it may be emptied.
    enum class Kind {
        OwnFile,       // a regular file that is the log: private, emptied beyond the limit
        Stream,        // a character device or a pipe, opened on its own and written without waiting
        Shared,        // a regular file behind a link to an open file: written to, never changed or emptied
        Socket,        // the same for a socket (a session's journal), written without waiting
        SharedStream,  // the same for the program's own pipe or terminal, written where it has room
    };

private:
    bool OpenFileLocked();
    void TruncateIfNeededLocked();

    qint64 mLimit;
    const bool mDebugEnabled;
    qint32 mLineCount = 0;
    QString mFolder;
    QString mFileName;
    QString mOpenProblem;  // why the last open failed
    std::mutex mMutex;     // visible to the thread sanitizer, unlike QMutex
    int mFd = -1;          // the open log
    Kind mKind = Kind::OwnFile;
};

// Whether the descriptor is open on the null device.
bool IsNullDevice(int fd);

}  // namespace TravokCommunication
