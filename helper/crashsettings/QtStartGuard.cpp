#include "helper/crashsettings/QtStartGuard.h"

#include "base/ThreadSignalStack.h"

#include <QtGlobal>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

// Qt's message handler is process-wide: one guard at a time, on the thread that starts Qt.
std::function<int(const QString&)> sTellQtStartFailure;
QtMessageHandler sMessagesBeforeGuard = nullptr;
// A fatal message and the end of the time may come together: one of them ends the program.
std::mutex sEndingQtStart;

[[noreturn]] void EndQtStart(const QString& inWhy)
{
    std::lock_guard<std::mutex> lock(sEndingQtStart);
    const int exitCode = sTellQtStartFailure(inWhy);
    std::fflush(nullptr);
    // Half of Qt stands: nothing of it may run down.
    std::_Exit(exitCode);
}

void GuardQtStart(QtMsgType inType, const QMessageLogContext& inContext, const QString& inMessage)
{
    if (inType == QtFatalMsg && sTellQtStartFailure)
        EndQtStart(inMessage);
    if (sMessagesBeforeGuard)
        sMessagesBeforeGuard(inType, inContext, inMessage);
}

}  // namespace

QtStartGuard::QtStartGuard(std::function<int(const QString& message)> inTell,
                           std::function<void(const QString& text)> inTellWaiting)
{
    sTellQtStartFailure = std::move(inTell);
    sMessagesBeforeGuard = qInstallMessageHandler(GuardQtStart);
    mWatch = std::thread([this, tellWaiting = std::move(inTellWaiting)] {
        const travok::ThreadSignalStack signalStack;
        std::unique_lock<std::mutex> lock(mMutex);
        const auto started = [this] { return mStarted; };
        if (mEnded.wait_for(lock, std::chrono::seconds(kDisplayWaitNoteSeconds), started))
            return;
        if (tellWaiting)
            tellWaiting(QStringLiteral("waiting for Qt to start on its display, up to %1 seconds")
                            .arg(kQtStartSeconds));
        if (!mEnded.wait_for(lock, std::chrono::seconds(kQtStartSeconds - kDisplayWaitNoteSeconds), started))
            EndQtStart(QStringLiteral("its start did not end within %1 seconds: the display does not answer")
                           .arg(kQtStartSeconds));
    });
}

QtStartGuard::~QtStartGuard()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStarted = true;
    }
    mEnded.notify_one();
    mWatch.join();
    qInstallMessageHandler(sMessagesBeforeGuard);
    sTellQtStartFailure = nullptr;
}
