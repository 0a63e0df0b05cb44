#include "network/support/ProcessLogRelay.h"

#include "network/support/ProcessLogWriter.h"

namespace Velmora {

ProcessLogRelay::ProcessLogRelay(TravokCommunication::ProcessLogWriter* inWriter)
    : ILogInterface(false), mWriter(inWriter)
{}

void ProcessLogRelay::Log(int inLevel, const QString& inMessage, const QString& inContext)
{
    // The line goes as it is: a path in it may hold "%1", which an argument would replace.
    const QString line = inContext.isEmpty() ? inMessage : inContext + QStringLiteral(": ") + inMessage;
    if (inLevel <= -2)
        mWriter->LogError(line);
    else if (inLevel <= 1)
        mWriter->LogInfo(line);
    else
        mWriter->LogDebug(line);
}

}  // namespace Velmora
