#include "crashreporter/ReporterOutcome.h"

#include "helper/crashsettings/CrashReporterSettings.h"
#include "helper/crashsettings/HelperLogFolder.h"
#include "network/support/ProcessLogWriter.h"

#include <QFileInfo>

#include <unistd.h>

#include <cstdio>
#include <mutex>

namespace {

QString OrDash(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("-") : text;
}

void WriteOutcome(const QString& dumpPath, const QString& behavior, const ReporterOutcome& outcome)
{
    const QString program = QString::fromLatin1(CrashReporterSettings::kReporterProgramName);
    if (outcome.exitCode != 0)
        std::fprintf(stderr, "%s\n",
                     (program + QStringLiteral(": ") + outcome.result).toLocal8Bit().constData());
    TravokCommunication::ProcessLogWriter log(HelperLogFolder(), 0, QString::fromLatin1(kHelperLogFileName));
    const QString line =
        QStringLiteral("%1: dump \"%2\", behaviour \"%3\": %4")
            .arg(program, OrDash(QFileInfo(dumpPath).fileName()), OrDash(behavior), outcome.result);
    if (outcome.exitCode == 0)
        log.LogInfo(line);
    else
        log.LogError(line);
}

}  // namespace

void TellNote(const QString& note)
{
    TravokCommunication::ProcessLogWriter log(HelperLogFolder(), 0, QString::fromLatin1(kHelperLogFileName));
    log.LogError(QString::fromLatin1(CrashReporterSettings::kReporterProgramName) + QStringLiteral(": ")
                 + note);
}

bool TellOutcomeUnlessTold(const QString& dumpPath, const QString& behavior, const ReporterOutcome& outcome)
{
    static std::mutex telling;
    static bool told = false;
    const std::lock_guard<std::mutex> lock(telling);
    if (told)
        return false;
    told = true;
    WriteOutcome(dumpPath, behavior, outcome);
    return true;
}

int TellOutcome(const QString& dumpPath, const QString& behavior, const ReporterOutcome& outcome)
{
    // The one that told first ends the process.
    if (!TellOutcomeUnlessTold(dumpPath, behavior, outcome))
        for (;;)
            pause();
    return outcome.exitCode;
}
