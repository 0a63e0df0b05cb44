#pragma once

#include "network/support/ProcessLogWriter.h"

#include <QHash>
#include <QSharedPointer>
#include <QString>

#include <memory>

// The process-wide start and end of the helper's network layer, the process log it keeps for the
// network code, and the table of the local ports of the product's services. Initialize and
// Finalize run on the main thread while no other thread uses the network layer.
namespace TravokRESTClient {

// Told when a local service gave a final answer (state 0) or could not be reached (state 1).
class ConnectionListener {
public:
    virtual ~ConnectionListener() = default;
    virtual void ConnectionStateChanged(const QString& inServiceName, int inState) = 0;
};

// Starts the network library (counted), keeps the log for the network code and fills the port
// table from "PortsSettings.prefs" in the maker's application-support folder ("Travok" folder,
// section "TravokServicesPortsRange", key "FirstPortInRange", default 55091).
void Initialize(const QSharedPointer<TravokCommunication::ProcessLogWriter>& inLogger);
// Ends the network library once; the log and the table stay.
void Finalize();
// The port text of a service (exact name); empty, with a log line, when the table has none.
QString GetServicePort(const QString& inServiceName);

void SetConnectionListener(const std::shared_ptr<ConnectionListener>& inListener);
std::shared_ptr<ConnectionListener> GetConnectionListener();

// The kept log; null before Initialize.
QSharedPointer<TravokCommunication::ProcessLogWriter> GetLogger();
// Write through the kept log when there is one.
void LogInfo(const QString& inMessage, const QString& inArgument = QString());
void LogDebug(const QString& inMessage, const QString& inArgument = QString());

}  // namespace TravokRESTClient
