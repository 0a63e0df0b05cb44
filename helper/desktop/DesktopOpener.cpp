#include "helper/desktop/DesktopOpener.h"

#include "helper/desktop/DetachedProgram.h"

#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

#include <chrono>
#include <cstring>

namespace {

// A launcher that finds no application ends at once; one that runs longer has handed the file on.
constexpr std::chrono::milliseconds kLauncherWait(2000);

// xdg-open's exit code when no application or desktop tool can take the file.
constexpr int kNoMethodAvailable = 3;

QString FailureReason(const ProgramOutcome& outcome)
{
    switch (outcome.state) {
    case ProgramOutcome::State::kNotStarted:
        return QStringLiteral("xdg-open could not be started (%1)")
            .arg(QString::fromLocal8Bit(std::strerror(outcome.startError)));
    case ProgramOutcome::State::kRunning:
        return QString();
    case ProgramOutcome::State::kEnded:
        break;
    }
    if (outcome.exitCode == 0)
        return QString();
    if (outcome.exitCode == kNoMethodAvailable)
        return QStringLiteral(
                   "no application is set up for this type of file (xdg-open ended with exit code %1)")
            .arg(outcome.exitCode);
    if (outcome.exitCode > 0)
        return QStringLiteral("xdg-open ended with exit code %1").arg(outcome.exitCode);
    return QStringLiteral("xdg-open ended on signal %1").arg(outcome.signal);
}

}  // namespace

QString OpenInDefaultApplication(const QString& file)
{
    // Without a display no application could show the file: xdg-open would start and fail unseen.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return QStringLiteral("the desktop could not open it");
    // An absolute path, which xdg-open never reads as an option.
    return FailureReason(StartDetachedProgram(
        {"xdg-open", QFile::encodeName(QFileInfo(file).absoluteFilePath()).toStdString()}, kLauncherWait));
}
