/*
 * Keeps the set of self-registered log receivers plus one current receiver that this code owns and
 * deletes. Broadcast hands each line first to the current receiver and then to every registered
 * one. A current receiver that also registered therefore gets each line twice.
 */
#include "network/support/ILogInterface.h"

#include <QSet>

namespace Velmora {

namespace {

QSet<ILogInterface*>& Registry()
{
    // Function-local statics are built on first use, so constructors of objects in other
    // translation units can already register.
    static QSet<ILogInterface*> sRegistry;
    return sRegistry;
}

ILogInterface*& Current()
{
    static ILogInterface* sCurrent = nullptr;
    return sCurrent;
}

}  // namespace

ILogInterface::ILogInterface(bool inRegister) : mRegistered(inRegister)
{
    if (mRegistered)
        Registry().insert(this);
}

ILogInterface::~ILogInterface()
{
    if (mRegistered)
        Registry().remove(this);
}

ILogInterface* ILogInterface::GetCurrent()
{
    return Current();
}

void ILogInterface::SetCurrent(ILogInterface* inInterface)
{
    // Deleting an interface that also registered removes it from the registry through its
    // destructor before the pointer is replaced.
    delete Current();
    Current() = inInterface;
}

void ILogInterface::ResetCurrent()
{
    SetCurrent(nullptr);
}

void ILogInterface::Broadcast(int inLevel, const QString& inMessage, const QString& inContext)
{
    if (ILogInterface* current = Current())
        current->Log(inLevel, inMessage, inContext);
    // A copy: receivers may register or go away while the line is handed out.
    const QSet<ILogInterface*> receivers = Registry();
    // Iterating the copy means a receiver deleted during this loop may still be called.
    for (ILogInterface* receiver : receivers)
        receiver->Log(inLevel, inMessage, inContext);
}

void ILogInterface::BroadcastError(const QString& inMessage, const QString& inContext)
{
    Broadcast(-2, inMessage, inContext);
}

void ILogInterface::BroadcastWarning(const QString& inMessage, const QString& inContext)
{
    Broadcast(-1, inMessage, inContext);
}

void ILogInterface::BroadcastInfo(const QString& inMessage, const QString& inContext)
{
    Broadcast(1, inMessage, inContext);
}

void ILogInterface::BroadcastDetail(const QString& inMessage, const QString& inContext)
{
    Broadcast(3, inMessage, inContext);
}

}  // namespace Velmora
