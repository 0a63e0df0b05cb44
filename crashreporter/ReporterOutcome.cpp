#include "crashreporter/ReporterOutcome.h"

#include "base/EscapedText.h"

#include "helper/crashsettings/BoundedStandardOutput.h"
#include "helper/crashsettings/CrashReporterSettings.h"
#include "helper/crashsettings/HelperLogFolder.h"
#include "network/support/ProcessLogWriter.h"

#include <QFileInfo>

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// How long a line may take: a log on a stalled file system must not keep the run (and the turn) for
// ever, as a stderr nobody reads does not (half a second, BoundedStandardOutput).
constexpr std::chrono::milliseconds kLogWait{1000};

// A file's name as the log shows it: its control characters (an escape sequence, a bidirectional
// override) escaped.
QString Shown(const QString& text)
{
    return QString::fromStdString(travok::text::EscapedText(text.toStdString()));
}

QString OrDash(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("-") : text;
}

// The run's one outcome. The mutex guards the copies of its texts only: it is never held across
// any input or output, so that a thread that must end the process never waits behind a blocked one.
// The stderr line's own mutex is held across its write, which takes half a second at most.
struct OutcomeRecord {
    std::mutex mutex;
    std::mutex stderrWriting;
    bool taken = false;
    int exitCode = 0;
    bool failed = false;
    QByteArray stderrLine;
    QString logLine;
    bool logProblemTold = false;
    std::atomic<bool> stderrTried{false};
    std::atomic<bool> onStderr{false};  // the whole line was taken
    std::atomic<bool> logged{false};
};

OutcomeRecord& TheOutcome()
{
    static OutcomeRecord record;
    return record;
}

bool Take(const QString& dumpPath, const QString& behavior, const ReporterOutcome& outcome)
{
    const QString program = QString::fromLatin1(CrashReporterSettings::kReporterProgramName);
    QByteArray stderrLine =
        (program + QStringLiteral(": ") + outcome.result + QLatin1Char('\n')).toLocal8Bit();
    QString logLine =
        QStringLiteral("%1: dump \"%2\", behaviour \"%3\": %4")
            .arg(program, OrDash(Shown(QFileInfo(dumpPath).fileName())), OrDash(behavior), outcome.result);
    OutcomeRecord& record = TheOutcome();
    const std::lock_guard<std::mutex> lock(record.mutex);
    if (record.taken)
        return false;
    record.taken = true;
    record.exitCode = outcome.exitCode;
    record.failed = outcome.exitCode != 0;
    record.stderrLine = std::move(stderrLine);
    record.logLine = std::move(logLine);
    return true;
}

// False when the line reached nobody on stderr (closed, full, its reader gone): nowhere else to tell.
// Where a launcher closed stderr, it was opened on /dev/null: a line there reaches nobody.
bool WriteToStderr(const QByteArray& line)
{
    return WriteOnStandardOutput(STDERR_FILENO, line) && !TravokCommunication::IsNullDevice(STDERR_FILENO);
}

// Runs the writing on a thread of its own, which the process's end takes with it when it blocks.
// False when it did not end within inWait or when it says the log did not take the line.
bool WrittenWithin(std::function<bool()> inWriting, std::chrono::milliseconds inWait)
{
    struct Writing {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        bool written = false;
    };
    const auto writing = std::make_shared<Writing>();
    std::thread([writing, write = std::move(inWriting)] {
        const bool written = write();
        const std::lock_guard<std::mutex> lock(writing->mutex);
        writing->finished = true;
        writing->written = written;
        writing->done.notify_all();
    }).detach();
    std::unique_lock<std::mutex> lock(writing->mutex);
    return writing->done.wait_for(lock, inWait, [&] { return writing->finished; }) && writing->written;
}

// Once: a thread that comes while another writes the line (one about to end the process) waits for
// that write, which is bounded, so that the line is not lost with the process.
void WriteStderrLine()
{
    OutcomeRecord& record = TheOutcome();
    const std::lock_guard<std::mutex> writing(record.stderrWriting);
    QByteArray line;
    {
        const std::lock_guard<std::mutex> lock(record.mutex);
        if (record.stderrTried.load())
            return;
        line = record.stderrLine;
    }
    record.onStderr = WriteToStderr(line);
    record.stderrTried = true;
}

// A log that cannot be opened is said with the line on stderr, which then stands in for it.
void TellWhyNotLogged(const TravokCommunication::ProcessLogWriter& log, const QString& problem)
{
    OutcomeRecord& record = TheOutcome();
    const QString program = QString::fromLatin1(CrashReporterSettings::kReporterProgramName);
    const QByteArray note = QStringLiteral("%1: its log: none, %2 cannot be written (%3)\n")
                                .arg(program, log.FilePath(), problem)
                                .toLocal8Bit();
    const std::lock_guard<std::mutex> lock(record.mutex);
    if (!record.stderrTried.load() && !record.logProblemTold)
        record.stderrLine += note;
    record.logProblemTold = true;
}

// False when the log did not take the line (it cannot be opened, or a full disk or pipe dropped it).
bool WriteLogLine()
{
    OutcomeRecord& record = TheOutcome();
    QString line;
    bool failed = false;
    {
        const std::lock_guard<std::mutex> lock(record.mutex);
        line = record.logLine;
        failed = record.failed;
    }
    TravokCommunication::ProcessLogWriter log(HelperLogFolder(), 0, QString::fromLatin1(kHelperLogFileName));
    const QString problem = log.OpenProblem();
    if (!problem.isEmpty()) {
        TellWhyNotLogged(log, problem);
        return false;
    }
    // A log through a closed stderr reaches nobody, as the line on stderr would not.
    record.logged = log.Write(failed ? QStringLiteral("ERROR") : QStringLiteral("INFO"), line, QString())
                    && !log.LeadsNowhere();
    return record.logged.load();
}

}  // namespace

void TellNote(const QString& note)
{
    const QString program = QString::fromLatin1(CrashReporterSettings::kReporterProgramName);
    const QString line = program + QStringLiteral(": ") + note;
    const bool logged = WrittenWithin(
        [line] {
            TravokCommunication::ProcessLogWriter log(HelperLogFolder(), 0,
                                                      QString::fromLatin1(kHelperLogFileName));
            if (!log.OpenProblem().isEmpty() || log.LeadsNowhere())
                return false;
            log.LogError(line);
            return true;
        },
        kLogWait);
    if (!logged)
        WriteToStderr((line + QLatin1Char('\n')).toLocal8Bit());
}

int TellOutcome(const QString& dumpPath, const QString& behavior, const ReporterOutcome& outcome)
{
    // The one that told first ends the process.
    if (!Take(dumpPath, behavior, outcome))
        for (;;)
            pause();
    TellClaimedOutcome(kLogWait);
    return outcome.exitCode;
}

bool ClaimOutcome(const QString& dumpPath, const QString& behavior, const ReporterOutcome& outcome)
{
    return Take(dumpPath, behavior, outcome);
}

void TellClaimedOutcome(std::chrono::milliseconds inLogWait)
{
    // The log first: it is the record that stays, and standard error may lead nowhere (its reader gone)
    // or hold the line for half a second (a full pipe).
    if (!WrittenWithin(WriteLogLine, inLogWait) || OutcomeSoFar().exitCode != 0)
        WriteStderrLine();
}

TakenOutcome OutcomeSoFar()
{
    OutcomeRecord& record = TheOutcome();
    const std::lock_guard<std::mutex> lock(record.mutex);
    return {record.taken, record.exitCode, record.onStderr.load(), record.logged.load()};
}

void WriteTakenOutcomeToStderr()
{
    const TakenOutcome outcome = OutcomeSoFar();
    if (outcome.taken && !outcome.logged)
        WriteStderrLine();
}
