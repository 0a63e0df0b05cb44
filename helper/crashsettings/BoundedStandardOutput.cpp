#include "helper/crashsettings/BoundedStandardOutput.h"

#include "helper/crashsettings/BoundedWrite.h"

#include <QtGlobal>

#include <unistd.h>

namespace {

constexpr int kOutputWaitMilliseconds = 500;

void SayOn(int inDescriptor, QByteArray inLine)
{
    inLine += '\n';
    // given up when the output does not take it: nowhere else to tell
    WriteWithin(inDescriptor, inLine.constData(), size_t(inLine.size()), kOutputWaitMilliseconds);
}

void WriteQtMessage(QtMsgType inType, const QMessageLogContext& inContext, const QString& inMessage)
{
    SayOnStderr(qFormatLogMessage(inType, inContext, inMessage));
}

}  // namespace

void SayOnStdout(const QByteArray& inLine)
{
    SayOn(STDOUT_FILENO, inLine);
}

void SayOnStderr(const QByteArray& inLine)
{
    SayOn(STDERR_FILENO, inLine);
}

void SayOnStdout(const QString& inLine)
{
    SayOnStdout(inLine.toLocal8Bit());
}

void SayOnStderr(const QString& inLine)
{
    SayOnStderr(inLine.toLocal8Bit());
}

void BoundQtMessages()
{
    qInstallMessageHandler(WriteQtMessage);
}
