#include "network/support/ProcessLogWriter.h"
#include "testing/ChildProcess.h"
#include "testing/TemporaryFolder.h"
#include "testing/UnprivilegedUser.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

using travok::testing::TemporaryFolder;
using TravokCommunication::ProcessLogWriter;

namespace {

// "yyyy-MM-dd hh:mm:ss.zzz [INFO] m\n"
constexpr qint64 kShortLineLength = 23 + 8 + 1 + 1;

QString Folder(const TemporaryFolder& temp)
{
    return QString::fromStdString(temp.Path());
}

QString LogPath(const TemporaryFolder& temp)
{
    return Folder(temp) + "/log.txt";
}

QStringList ReadLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void Presize(const QString& path, qint64 size)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(size));
}

qint64 FileSize(const QString& path)
{
    return QFileInfo(path).size();
}

void WriteShortLines(ProcessLogWriter& log, int count)
{
    for (int i = 0; i < count; ++i)
        log.LogInfo("m");
}

}  // namespace

TEST(ProcessLogWriter, WritesDatedLevelledLines)
{
    TemporaryFolder temp;
    {
        ProcessLogWriter log(Folder(temp), 1, "log.txt");
        log.LogInfo("Could not read 'PortsSettings.prefs' file: %1", "denied");
        log.LogError("kept %1", "");
        log.LogDebug("debug %1 here", "value");
    }
    const QStringList lines = ReadLines(LogPath(temp));
    ASSERT_EQ(lines.size(), 3);
    const QRegularExpression stamp("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} ");
    for (const QString& line : lines)
        EXPECT_TRUE(stamp.match(line).hasMatch()) << line.toStdString();
    EXPECT_EQ(lines[0].mid(24), "[INFO] Could not read 'PortsSettings.prefs' file: denied");
    EXPECT_EQ(lines[1].mid(24), "[ERROR] kept %1");
    EXPECT_EQ(lines[2].mid(24), "[DEBUG] debug value here");
}

TEST(ProcessLogWriter, DebugLinesOnlyWithSizeArgument)
{
    for (quint32 size : {0u, 3u}) {
        TemporaryFolder temp;
        {
            ProcessLogWriter log(Folder(temp), size, "log.txt");
            EXPECT_EQ(log.IsDebugEnabled(), size != 0);
            log.LogDebug("debug");
            log.LogInfo("info");
        }
        const QStringList lines = ReadLines(LogPath(temp));
        ASSERT_EQ(lines.size(), size == 0 ? 1 : 2) << size;
        EXPECT_TRUE(lines.last().endsWith("[INFO] info"));
    }
}

TEST(ProcessLogWriter, CreatesMissingFoldersAndPrivateFile)
{
    TemporaryFolder temp;
    const QString folder = Folder(temp) + "/Velmora/TravokHelper/logs";
    {
        ProcessLogWriter log(folder, 0, "log.txt");
        EXPECT_FALSE(QDir(folder).exists());  // nothing on disk before the first line
        log.LogInfo("first");
    }
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder + "/log.txt").constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadLines(folder + "/log.txt").size(), 1);
}

TEST(ProcessLogWriter, AppendsToExistingFile)
{
    TemporaryFolder temp;
    for (int run = 0; run < 2; ++run) {
        ProcessLogWriter log(Folder(temp), 0, "log.txt");
        log.LogInfo("run %1", QString::number(run));
    }
    const QStringList lines = ReadLines(LogPath(temp));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].endsWith("run 1"));
}

// A log made otherwise (by hand, by an older program) is made private when it is opened.
TEST(ProcessLogWriter, AnExistingLogIsMadePrivate)
{
    TemporaryFolder temp;
    Presize(LogPath(temp), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(LogPath(temp)).constData(), 0644), 0);
    ProcessLogWriter log(Folder(temp), 0, "log.txt");
    log.LogInfo("m");
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(LogPath(temp)).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadLines(LogPath(temp)).size(), 1);
}

// A log that is another file's name too (a hard link) would take lines into that file and empty it at
// its limit: it is refused, and the other file stays as it was.
TEST(ProcessLogWriter, ALogWithOtherNamesIsRefused)
{
    TemporaryFolder temp;
    const QString other = Folder(temp) + "/important.txt";
    Presize(other, (1 << 20) + 1);
    ASSERT_EQ(::chmod(QFile::encodeName(other).constData(), 0644), 0);
    ASSERT_EQ(::link(QFile::encodeName(other).constData(), QFile::encodeName(LogPath(temp)).constData()), 0);
    ProcessLogWriter log(Folder(temp), 1, "log.txt");
    EXPECT_EQ(log.OpenProblem(), "it has other names: hard links");
    WriteShortLines(log, 501);
    log.TruncateIfNeeded();
    EXPECT_EQ(FileSize(other), (1 << 20) + 1);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(other).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

// A symbolic link is followed to a regular file of the user's (an operator's redirect of the log):
// never to make a file where it leads, never to another user's file or to a file of more names.
TEST(ProcessLogWriter, ASymbolicLinkIsFollowedToARegularFileOfTheUsersOnly)
{
    TemporaryFolder temp;
    const QString target = Folder(temp) + "/elsewhere.txt";
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(LogPath(temp)).constData()),
              0);
    ProcessLogWriter log(Folder(temp), 1, "log.txt");
    EXPECT_EQ(log.OpenProblem(), "it is a symbolic link that leads to no file");
    log.LogInfo("m");
    EXPECT_FALSE(QFileInfo::exists(target));

    Presize(target, 0);
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0644), 0);
    EXPECT_EQ(log.OpenProblem(), "");
    log.LogInfo("m");
    EXPECT_EQ(ReadLines(target).size(), 1);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // It is the log: emptied beyond the limit.
    Presize(target, (1 << 20) + 1);
    log.TruncateIfNeeded();
    EXPECT_EQ(FileSize(target), 0);

    const QString linked = Folder(temp) + "/linked.txt";
    ASSERT_EQ(::link(QFile::encodeName(target).constData(), QFile::encodeName(linked).constData()), 0);
    ProcessLogWriter twice(Folder(temp), 1, "log.txt");
    EXPECT_EQ(twice.OpenProblem(), "it has other names: hard links");
    ASSERT_TRUE(QFile::remove(linked));

    ASSERT_TRUE(QFile::remove(LogPath(temp)));
    ASSERT_EQ(
        ::symlink(QFile::encodeName(Folder(temp)).constData(), QFile::encodeName(LogPath(temp)).constData()),
        0);
    ProcessLogWriter folder(Folder(temp), 1, "log.txt");
    EXPECT_EQ(folder.OpenProblem(), "Is a directory");

    // Another user's file (only root can give one away).
    if (::geteuid() == 0) {
        ASSERT_TRUE(QFile::remove(LogPath(temp)));
        ASSERT_EQ(
            ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(LogPath(temp)).constData()),
            0);
        ASSERT_EQ(::chown(QFile::encodeName(target).constData(), 65534, 65534), 0);
        ProcessLogWriter others(Folder(temp), 1, "log.txt");
        EXPECT_EQ(others.OpenProblem(), "it is a file of another user");
        others.LogInfo("m");
        EXPECT_EQ(FileSize(target), 0);
    }
}

// A character device (/dev/stderr of a terminal, /dev/null) takes the lines; it is never emptied.
TEST(ProcessLogWriter, ALinkToACharacterDeviceTakesTheLines)
{
    TemporaryFolder temp;
    ASSERT_EQ(::symlink("/dev/null", QFile::encodeName(LogPath(temp)).constData()), 0);
    ProcessLogWriter log(Folder(temp), 1, "log.txt");
    EXPECT_EQ(log.OpenProblem(), "");
    WriteShortLines(log, 501);
    log.TruncateIfNeeded();
    EXPECT_EQ(log.OpenProblem(), "");
    EXPECT_TRUE(QFileInfo("/dev/null").isWritable());
}

// The test's standard error stands in for the program's: the descriptor is put in its place for the
// life of the object, and the test's own put back.
class StandardErrorAs {
public:
    explicit StandardErrorAs(int inDescriptor) : mSaved(fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0))
    {
        EXPECT_EQ(dup2(inDescriptor, STDERR_FILENO), STDERR_FILENO);
    }
    ~StandardErrorAs()
    {
        dup2(mSaved, STDERR_FILENO);
        close(mSaved);
    }
    StandardErrorAs(const StandardErrorAs&) = delete;
    StandardErrorAs& operator=(const StandardErrorAs&) = delete;

private:
    int mSaved;
};

// A link to a standard output of the program (/dev/stderr -> /proc/self/fd/2, here through /dev/fd and
// /proc/self/fd) names whatever that output is. A socket (a session's journal) cannot be opened by
// name: the lines go through the program's descriptor, which stays blocking. A regular file that the
// whole session writes keeps its mode and its other lines when the log passes its limit, and the lines
// stand where the program's other lines there go.
TEST(ProcessLogWriter, ALinkToAnOutputOfTheProgramTakesTheLinesAndChangesNothing)
{
    for (const char* folder : {"/dev/fd/", "/proc/self/fd/"}) {
        const std::string standardError = folder + std::to_string(STDERR_FILENO);
        TemporaryFolder temp;
        int ends[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        ASSERT_EQ(::symlink(standardError.c_str(), QFile::encodeName(LogPath(temp)).constData()), 0);
        {
            const StandardErrorAs socket(ends[0]);
            ProcessLogWriter log(Folder(temp), 1, "log.txt");
            EXPECT_EQ(log.OpenProblem(), "") << folder;
            log.LogInfo("m");
        }
        char line[64] = {};
        EXPECT_EQ(recv(ends[1], line, sizeof line, MSG_DONTWAIT), kShortLineLength) << folder;
        EXPECT_TRUE(QByteArray(line).endsWith(" [INFO] m\n")) << line;
        EXPECT_EQ(fcntl(ends[0], F_GETFL) & O_NONBLOCK, 0) << folder;
        close(ends[0]);
        close(ends[1]);

        const QString session = Folder(temp) + "/xsession-errors";
        Presize(session, (1 << 20) + 1);
        ASSERT_EQ(::chmod(QFile::encodeName(session).constData(), 0644), 0);
        // Not appending: each line stands where the program's own next line would.
        const int output = open(QFile::encodeName(session).constData(), O_WRONLY | O_CLOEXEC);
        ASSERT_EQ(lseek(output, 0, SEEK_END), (1 << 20) + 1);
        {
            const StandardErrorAs file(output);
            ProcessLogWriter log(Folder(temp), 1, "log.txt");
            WriteShortLines(log, 500);
            log.TruncateIfNeeded();
        }
        ASSERT_EQ(write(output, "x\n", 2), 2);
        close(output);
        EXPECT_EQ(FileSize(session), (1 << 20) + 1 + 500 * kShortLineLength + 2) << folder;
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(session).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0644u) << folder;
    }
}

// Standard error may be a pipe or a terminal that root made (a supervisor that drops to the user, su
// or runuser in a root terminal), which the program's user may not open by name. The lines go through
// the program's own descriptor, whose flags stay as they were; a line that the output cannot take at
// once (a full pipe) is dropped, not waited for.
struct RootsOutputCase {
    const char* name;
    bool terminal;
};

void PrintTo(const RootsOutputCase& c, std::ostream* out)
{
    *out << c.name;
}

class ProcessLogWriterRootsOutputTest : public ::testing::TestWithParam<RootsOutputCase> {};

TEST_P(ProcessLogWriterRootsOutputTest, ALinkToAStandardErrorThatRootMadeTakesTheLines)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "root makes the output here";
    TemporaryFolder temp;
    travok::testing::HandOverToUnprivilegedUser(temp.Path());
    ASSERT_EQ(::symlink("/dev/stderr", QFile::encodeName(LogPath(temp)).constData()), 0);
    int reader = -1;
    int writer = -1;
    if (GetParam().terminal) {
        reader = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char name[128] = {};
        ASSERT_TRUE(reader >= 0 && grantpt(reader) == 0 && unlockpt(reader) == 0
                    && ptsname_r(reader, name, sizeof name) == 0);
        writer = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios raw = {};
        ASSERT_EQ(tcgetattr(writer, &raw), 0);
        cfmakeraw(&raw);
        ASSERT_EQ(tcsetattr(writer, TCSANOW, &raw), 0);
    } else {
        int ends[2];
        ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
        reader = ends[0];
        writer = ends[1];
    }
    ASSERT_GE(writer, 0);
    const int flags = fcntl(writer, F_GETFL);
    std::string report;
    const int exitCode = travok::testing::RunAsUnprivilegedUser(
        [&](travok::testing::ChildProcess::Side& child) {
            const StandardErrorAs output(writer);
            ProcessLogWriter log(Folder(temp), 1, "log.txt");
            child.Report(log.OpenProblem().toStdString());
            log.LogInfo("m");
            return 0;
        },
        &report);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(report, "");
    char line[64] = {};
    pollfd readable = {reader, POLLIN, 0};
    ASSERT_EQ(poll(&readable, 1, 5000), 1);
    EXPECT_EQ(read(reader, line, sizeof line), kShortLineLength);
    EXPECT_TRUE(QByteArray(line).endsWith(" [INFO] m\n")) << line;
    EXPECT_EQ(fcntl(writer, F_GETFL), flags);

    if (!GetParam().terminal) {
        // Full: nobody reads it now.
        const int room = fcntl(writer, F_GETPIPE_SZ);
        ASSERT_EQ(fcntl(writer, F_SETFL, flags | O_NONBLOCK), 0);
        ASSERT_EQ(write(writer, std::string(size_t(room), 'x').data(), size_t(room)), room);
        ASSERT_EQ(fcntl(writer, F_SETFL, flags), 0);
        const StandardErrorAs output(writer);
        ProcessLogWriter log(Folder(temp), 1, "log.txt");
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(log.Write("INFO", "m", QString()));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        EXPECT_EQ(fcntl(writer, F_GETFL), flags);
    }
    close(reader);
    close(writer);
}

INSTANTIATE_TEST_SUITE_P(Outputs, ProcessLogWriterRootsOutputTest,
                         ::testing::Values(RootsOutputCase{"Pipe", false}, RootsOutputCase{"Terminal", true}),
                         [](const ::testing::TestParamInfo<RootsOutputCase>& info) {
                             return info.param.name;
                         });

// A terminal set to stop the writers of its background groups ("stty tostop") would stop the whole
// program at a log line of a program started with "&" (SIGTTOU): the helper would keep its port, the
// reporter its lock. The line goes through instead, as to a terminal of the foreground.
struct StoppingTerminalCase {
    const char* name;
    bool byName;  // the log links to the terminal's device, else to /dev/stderr
};

void PrintTo(const StoppingTerminalCase& c, std::ostream* out)
{
    *out << c.name;
}

class ProcessLogWriterStoppingTerminalTest : public ::testing::TestWithParam<StoppingTerminalCase> {};

TEST_P(ProcessLogWriterStoppingTerminalTest, ABackgroundProgramIsNotStoppedByItsLogLine)
{
    TemporaryFolder temp;
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128] = {};
    ASSERT_TRUE(master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0
                && ptsname_r(master, name, sizeof name) == 0);
    const char* target = GetParam().byName ? name : "/dev/stderr";
    ASSERT_EQ(::symlink(target, QFile::encodeName(LogPath(temp)).constData()), 0);
    travok::testing::ChildProcess session([&](travok::testing::ChildProcess::Side&) {
        // The session's leader, the terminal's foreground; the writer in a group of its own.
        termios settings = {};
        const int terminal = setsid() < 0 ? -1 : open(name, O_RDWR | O_CLOEXEC);
        if (terminal < 0 || tcgetattr(terminal, &settings) != 0)
            return 3;
        settings.c_lflag |= TOSTOP;
        if (tcsetattr(terminal, TCSANOW, &settings) != 0)
            return 3;
        const pid_t writer = fork();
        if (writer == 0) {
            setpgid(0, 0);
            dup2(terminal, STDERR_FILENO);
            ProcessLogWriter log(Folder(temp), 1, "log.txt");
            _exit(log.Write("INFO", "m", QString()) ? 0 : 1);
        }
        int status = 0;
        pid_t reported = 0;
        for (int i = 0; i < 1000 && (reported = waitpid(writer, &status, WUNTRACED | WNOHANG)) == 0; ++i)
            usleep(10000);
        // Stopped, or neither stopped nor ended within the wait.
        if (reported != writer || WIFSTOPPED(status)) {
            kill(writer, SIGKILL);
            waitpid(writer, nullptr, 0);
            return 2;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 4;
    });
    EXPECT_EQ(session.Wait(), 0) << "2: the writer stopped";
    char shown[128] = {};
    pollfd readable = {master, POLLIN, 0};
    ASSERT_EQ(poll(&readable, 1, 5000), 1);
    EXPECT_GT(read(master, shown, sizeof shown - 1), 0);
    EXPECT_NE(std::string(shown).find(" [INFO] m"), std::string::npos) << shown;
    close(master);
}

INSTANTIATE_TEST_SUITE_P(Links, ProcessLogWriterStoppingTerminalTest,
                         ::testing::Values(StoppingTerminalCase{"ThroughStandardError", false},
                                           StoppingTerminalCase{"ByTheTerminalsName", true}),
                         [](const ::testing::TestParamInfo<StoppingTerminalCase>& info) {
                             return info.param.name;
                         });

// A line longer than PIPE_BUF to a pipe with room for only a part of it goes whole or not at all: a
// part would run into the next line that anyone writes there (a path near PATH_MAX in the line).
struct LongLineCase {
    const char* name;
    bool byName;  // the log is the pipe, else a link to stderr, which is the pipe
};

void PrintTo(const LongLineCase& c, std::ostream* out)
{
    *out << c.name;
}

class ProcessLogWriterLongLineTest : public ::testing::TestWithParam<LongLineCase> {
protected:
    // The pipe, full but for one page, and the log on it.
    void SetUp() override
    {
        const QByteArray path = QFile::encodeName(LogPath(mTemp));
        if (GetParam().byName) {
            ASSERT_EQ(mkfifo(path.constData(), 0600), 0);
            mReader = open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            mWriter = open(path.constData(), O_WRONLY | O_CLOEXEC);
        } else {
            int ends[2];
            ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
            mReader = ends[0];
            mWriter = ends[1];
            ASSERT_EQ(::symlink("/dev/stderr", path.constData()), 0);
            mOutput = std::make_unique<StandardErrorAs>(mWriter);
        }
        ASSERT_GE(mWriter, 0);
        mFilled = fcntl(mWriter, F_GETPIPE_SZ) - int(sysconf(_SC_PAGESIZE));
        ASSERT_EQ(write(mWriter, std::string(size_t(mFilled), 'x').data(), size_t(mFilled)), mFilled);
        mLog = std::make_unique<ProcessLogWriter>(Folder(mTemp), 1, "log.txt");
    }
    void TearDown() override
    {
        mLog.reset();
        mOutput.reset();
        close(mReader);
        close(mWriter);
    }

    // Everything in the pipe now.
    std::string Drain() const
    {
        std::string text;
        char buffer[65536];
        pollfd readable = {mReader, POLLIN, 0};
        while (poll(&readable, 1, 0) > 0) {
            const ssize_t count = read(mReader, buffer, sizeof buffer);
            if (count <= 0)
                break;
            text.append(buffer, size_t(count));
        }
        return text;
    }

    TemporaryFolder mTemp;
    int mReader = -1;
    int mWriter = -1;
    int mFilled = 0;
    std::unique_ptr<StandardErrorAs> mOutput;
    std::unique_ptr<ProcessLogWriter> mLog;
    const QString mLongMessage = QString(5000, 'p');
};

TEST_P(ProcessLogWriterLongLineTest, ALineThePipeHasNoRoomForIsDroppedWhole)
{
    EXPECT_FALSE(mLog->Write("INFO", mLongMessage, QString()));
    EXPECT_EQ(Drain(), std::string(size_t(mFilled), 'x'));
    EXPECT_TRUE(mLog->Write("INFO", "m", QString()));
    const std::string next = Drain();
    EXPECT_EQ(next.size(), size_t(kShortLineLength)) << next;
}

TEST_P(ProcessLogWriterLongLineTest, ALineWaitsAWhileForItsReader)
{
    std::string read;
    std::thread reader([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        read = Drain();
    });
    EXPECT_TRUE(mLog->Write("INFO", mLongMessage, QString()));
    reader.join();
    read += Drain();
    ASSERT_EQ(read.size(), size_t(mFilled) + kShortLineLength - 1 + 5000) << read.substr(size_t(mFilled));
    EXPECT_TRUE(QByteArray::fromStdString(read).endsWith(" [INFO] " + QByteArray(5000, 'p') + "\n"));
}

INSTANTIATE_TEST_SUITE_P(Pipes, ProcessLogWriterLongLineTest,
                         ::testing::Values(LongLineCase{"ThroughStandardError", false},
                                           LongLineCase{"ByName", true}),
                         [](const ::testing::TestParamInfo<LongLineCase>& info) { return info.param.name; });

// A link to a standard output of the program that is open for reading only (a file given with "2<")
// cannot take the lines: it is refused, saying why, and the file stays as it was.
TEST(ProcessLogWriter, ALinkToAnOutputOpenForReadingOnlyIsRefused)
{
    TemporaryFolder temp;
    const QString given = Folder(temp) + "/given";
    {
        QFile file(given);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep\n");
    }
    ASSERT_EQ(::symlink("/dev/stderr", QFile::encodeName(LogPath(temp)).constData()), 0);
    const int readOnly = open(QFile::encodeName(given).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(readOnly, 0);
    {
        const StandardErrorAs file(readOnly);
        ProcessLogWriter log(Folder(temp), 1, "log.txt");
        EXPECT_EQ(log.OpenProblem(),
                  "it is a link to the program's descriptor 2, which is open for reading only");
        log.LogInfo("m");
    }
    close(readOnly);
    EXPECT_EQ(ReadLines(given), QStringList("keep"));
}

// A link to any other descriptor of the program (/dev/fd/4: what it holds open there, a lock file of
// its own, a pipe of its own) is no place for the log: it is refused, saying why, and nothing is
// written there.
TEST(ProcessLogWriter, ALinkToAnotherDescriptorOfTheProgramIsRefused)
{
    TemporaryFolder temp;
    const QString lockPath = Folder(temp) + "/instance.lock";
    const int lock = open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(write(lock, "4711\n", 5), 5);
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
    for (const int descriptor : {lock, ends[1]})
        for (const char* folder : {"/dev/fd/", "/proc/self/fd/"}) {
            const std::string place = folder + std::to_string(descriptor);
            QFile::remove(LogPath(temp));
            ASSERT_EQ(::symlink(place.c_str(), QFile::encodeName(LogPath(temp)).constData()), 0);
            ProcessLogWriter log(Folder(temp), 1, "log.txt");
            EXPECT_EQ(log.OpenProblem(),
                      QStringLiteral("it is a link to the program's descriptor %1, which is "
                                     "none of its standard input, output and error")
                          .arg(descriptor))
                << place;
            log.LogInfo("m");
        }
    QFile file(lockPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "4711\n");
    char byte = 0;
    EXPECT_EQ(read(ends[0], &byte, 1), -1);
    close(lock);
    close(ends[0]);
    close(ends[1]);
}

TEST(ProcessLogWriter, EveryLineEndsAndStaysOneLine)
{
    TemporaryFolder temp;
    {
        ProcessLogWriter log(Folder(temp), 0, "log.txt");
        log.LogInfo(QString::fromUtf16(u"cut\u0000here", 8));
        log.LogInfo("path %1", "a\r\nForged: b\rc\nd");
        log.LogInfo("next");
    }
    const QStringList lines = ReadLines(LogPath(temp));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].endsWith("[INFO] cut\\x00here")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith("[INFO] path a\\r\\nForged: b\\rc\\nd"));
    EXPECT_TRUE(lines[2].endsWith("[INFO] next"));
}

// The size check comes with every 500th line: it empties a file grown beyond the limit
// (greater than, not equal), this line included.
TEST(ProcessLogWriter, TruncatesOnEvery500thLineBeyondLimit)
{
    struct Case {
        quint32 size;
        qint64 limit;
    };
    // 4096 MiB does not fit 32 bits: it must not wrap to a tiny limit.
    for (const Case& c :
         {Case{0, 10 << 20}, Case{1, 1 << 20}, Case{3, 3 << 20}, Case{4096, qint64(4096) << 20}}) {
        for (qint64 extra : {qint64(0), qint64(1)}) {
            TemporaryFolder temp;
            const qint64 start = std::min(c.limit, qint64(64) << 20) - 500 * kShortLineLength + extra;
            Presize(LogPath(temp), start);
            ProcessLogWriter log(Folder(temp), c.size, "log.txt");
            WriteShortLines(log, 499);
            EXPECT_EQ(FileSize(LogPath(temp)), start + 499 * kShortLineLength);
            WriteShortLines(log, 1);
            const bool over = start + 500 * kShortLineLength > c.limit;
            EXPECT_EQ(FileSize(LogPath(temp)), over ? 0 : start + 500 * kShortLineLength)
                << "size " << c.size << " extra " << extra;
            WriteShortLines(log, 1);
            EXPECT_EQ(FileSize(LogPath(temp)), over ? kShortLineLength : start + 501 * kShortLineLength);
        }
    }
}

TEST(ProcessLogWriter, DroppedLinesDoNotCount)
{
    TemporaryFolder temp;
    ASSERT_TRUE(QDir().mkpath(LogPath(temp)));  // a folder where the file should be
    ProcessLogWriter log(Folder(temp), 1, "log.txt");
    WriteShortLines(log, 10);
    ASSERT_TRUE(QDir().rmdir(LogPath(temp)));
    Presize(LogPath(temp), (1 << 20) + 1);
    WriteShortLines(log, 499);
    EXPECT_GT(FileSize(LogPath(temp)), 1 << 20);
    WriteShortLines(log, 1);
    EXPECT_EQ(FileSize(LogPath(temp)), 0);
}

// What keeps the log from being written is said, so that the program can tell its user; once the
// obstacle goes, the log is written.
TEST(ProcessLogWriter, SaysWhyItCannotWrite)
{
    TemporaryFolder temp;
    ASSERT_TRUE(QDir().mkpath(LogPath(temp)));  // a folder where the file should be
    ProcessLogWriter blocked(Folder(temp), 1, "log.txt");
    EXPECT_EQ(blocked.OpenProblem(), "Is a directory");
    ASSERT_TRUE(QDir().rmdir(LogPath(temp)));
    EXPECT_EQ(blocked.OpenProblem(), "");
    blocked.LogInfo("m");
    EXPECT_EQ(ReadLines(LogPath(temp)).size(), 1);

    const QString fileAsFolder = Folder(temp) + "/file";
    QFile(fileAsFolder).open(QIODevice::WriteOnly);
    ProcessLogWriter unmade(fileAsFolder + "/logs", 1, "log.txt");
    EXPECT_EQ(unmade.OpenProblem(), "its folder " + fileAsFolder + "/logs cannot be made");
}

// A pipe in the log's place is opened without waiting for a reader (which would hold the helper for
// ever): without one the writer says so and tries again with the next line; with one, the lines go to
// it; a reader that goes away ends nothing but the writing.
TEST(ProcessLogWriter, APipeTakesTheLinesOfItsReaderWithoutWaitingForOne)
{
    TemporaryFolder temp;
    const QByteArray pipePath = QFile::encodeName(LogPath(temp));
    ASSERT_EQ(mkfifo(pipePath.constData(), 0600), 0);
    ProcessLogWriter log(Folder(temp), 1, "log.txt");
    auto problem = std::async(std::launch::async, [&log] { return log.OpenProblem(); });
    if (problem.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // A reader lets the waiting open go, so that the test can end.
        close(open(pipePath.constData(), O_RDONLY | O_NONBLOCK));
        FAIL() << "the writer waits for a reader of the pipe";
    }
    EXPECT_EQ(problem.get(), "it is a named pipe that nobody reads");

    const int reader = open(pipePath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(log.OpenProblem(), "");
    log.LogInfo("m");
    char line[64] = {};
    EXPECT_EQ(read(reader, line, sizeof line), kShortLineLength);
    EXPECT_TRUE(QByteArray(line).endsWith(" [INFO] m\n")) << line;
    close(reader);
    // Written to a pipe nobody reads any more: the process goes on (no SIGPIPE ends it).
    log.LogInfo("m");
    EXPECT_EQ(log.OpenProblem(), "it is a named pipe that nobody reads");
}

TEST(ProcessLogWriter, TruncateIfNeededOnDemand)
{
    TemporaryFolder temp;
    Presize(LogPath(temp), (1 << 20) + 1);
    ProcessLogWriter log(Folder(temp), 1, "log.txt");
    log.TruncateIfNeeded();  // no file open yet: nothing happens
    EXPECT_GT(FileSize(LogPath(temp)), 1 << 20);
    log.LogInfo("m");
    log.TruncateIfNeeded();
    EXPECT_EQ(FileSize(LogPath(temp)), 0);
}

TEST(ProcessLogWriter, LinesOfManyThreadsNeverInterleave)
{
    TemporaryFolder temp;
    constexpr int kThreads = 8;
    constexpr int kLines = 200;
    {
        ProcessLogWriter log(Folder(temp), 0, "log.txt");
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&log, t] {
                for (int i = 0; i < kLines; ++i)
                    log.LogInfo("thread %1 line", QString::number(t));
            });
        for (std::thread& thread : threads)
            thread.join();
    }
    const QStringList lines = ReadLines(LogPath(temp));
    ASSERT_EQ(lines.size(), kThreads * kLines);
    const QRegularExpression shape("^[-0-9]{10} [:.0-9]{12} \\[INFO\\] thread \\d line$");
    for (const QString& line : lines)
        ASSERT_TRUE(shape.match(line).hasMatch()) << "[" << line.toStdString() << "]";
}
