#pragma once

#include <QString>

namespace Velmora {

// A receiver of log lines. Broadcasts reach the current interface (owned by the registry) and then
// every interface that registered itself at construction. Levels: -2 failures, -1 tolerated
// conditions, 1 information, 3 details such as cleaned-up leftovers.
//
// The registry has no lock: a host that registers interfaces or changes the current one while other
// threads broadcast must serialise those calls itself.
class ILogInterface {
public:
    explicit ILogInterface(bool inRegister);
    virtual ~ILogInterface();
    ILogInterface(const ILogInterface&) = delete;
    ILogInterface& operator=(const ILogInterface&) = delete;

    virtual void Log(int inLevel, const QString& inMessage, const QString& inContext) = 0;

    static ILogInterface* GetCurrent();
    // Deletes the previous current interface first, so it must not be handed the current one again.
    static void SetCurrent(ILogInterface* inInterface);
    static void ResetCurrent();

    static void Broadcast(int inLevel, const QString& inMessage, const QString& inContext);
    static void BroadcastError(const QString& inMessage, const QString& inContext);
    static void BroadcastWarning(const QString& inMessage, const QString& inContext);
    static void BroadcastInfo(const QString& inMessage, const QString& inContext);
    static void BroadcastDetail(const QString& inMessage, const QString& inContext);

private:
    bool mRegistered;
};

}  // namespace Velmora
