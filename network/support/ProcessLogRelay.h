#pragma once

#include "network/support/ILogInterface.h"

namespace TravokCommunication {
class ProcessLogWriter;
}

namespace Velmora {

// Hands the lines of the log-interface registry (file operations, the selection's walk) to the
// process log, so that what they leave out or fail at reaches the log the user can read.
class ProcessLogRelay : public ILogInterface {
public:
    explicit ProcessLogRelay(TravokCommunication::ProcessLogWriter* inWriter);

    void Log(int inLevel, const QString& inMessage, const QString& inContext) override;

private:
    TravokCommunication::ProcessLogWriter* mWriter;
};

}  // namespace Velmora
