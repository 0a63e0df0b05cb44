#include "helper/crashsettings/QtStartGuard.h"

#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

namespace {

// Qt's message handler is process-wide: one guard at a time, on the thread that starts Qt.
std::function<int(const QString&)> sTellQtStartFailure;
QtMessageHandler sMessagesBeforeGuard = nullptr;

void GuardQtStart(QtMsgType inType, const QMessageLogContext& inContext, const QString& inMessage)
{
    if (inType == QtFatalMsg && sTellQtStartFailure) {
        const int exitCode = sTellQtStartFailure(inMessage);
        std::fflush(nullptr);
        // Half of Qt stands: nothing of it may run down.
        std::_Exit(exitCode);
    }
    if (sMessagesBeforeGuard)
        sMessagesBeforeGuard(inType, inContext, inMessage);
}

}  // namespace

QtStartGuard::QtStartGuard(std::function<int(const QString& message)> inTell)
{
    sTellQtStartFailure = std::move(inTell);
    sMessagesBeforeGuard = qInstallMessageHandler(GuardQtStart);
}

QtStartGuard::~QtStartGuard()
{
    qInstallMessageHandler(sMessagesBeforeGuard);
    sTellQtStartFailure = nullptr;
}
