/*
 * Keeps the network layer's process-wide state in one function-local static: the log, the
 * connection listener and a table from service name to port text. Initialize starts the network
 * library, stores the log, then reads the first port of the range from the ports file, checks it,
 * and adds each service's fixed offset to it. GetServicePort only looks names up in that table.
 * Finalize stops the library and leaves the state in place, and LogInfo and LogDebug do nothing
 * until a log is stored.
 */
#include "network/webservice/TravokRESTClient.h"

#include "foundation/core/GException.h"
#include "foundation/core/GPathName.h"
#include "foundation/core/GUTF8Encoding.h"
#include "foundation/services/GFileSystem.h"
#include "foundation/services/GPrefFileModule.h"
#include "network/GNNetworkLibrary.h"
#include "network/support/QtConversions.h"

#include <QStringList>

#include <limits>

namespace TravokRESTClient {
namespace {

constexpr int32 kMakerSupportFolder = 53;
// Must equal the largest offset in kServiceOffsets, because ParseBasePort uses it to keep the
// highest service port within 16 bits.
constexpr quint32 kHighestOffset = 5;
const QString kDefaultBasePort = QStringLiteral("55091");
const QString kPortsFileName = QStringLiteral("PortsSettings.prefs");
const QString kProductFolder = QStringLiteral("Travok");
const char* const kPortsSection = "TravokServicesPortsRange";
const char* const kFirstPortKey = "FirstPortInRange";

struct ServiceOffset {
    const char* name;
    quint32 offset;
};
// The data and dashboard services share one port.
const ServiceOffset kServiceOffsets[] = {
    {"TravokDataService", 1},      {"TravokDashboardService", 1}, {"TravokLogger", 2},
    {"TravokAnalyticsService", 3}, {"TravokProcessorService", 4}, {"TravokDesignerService", kHighestOffset}};

// Read and written by every function here without a lock, so changes rely on the header's rule
// that Initialize and Finalize run while no other thread uses the layer.
struct State {
    QSharedPointer<TravokCommunication::ProcessLogWriter> logger;
    std::shared_ptr<ConnectionListener> listener;
    QHash<QString, QString> ports;
};

State& GetState()
{
    static State state;
    return state;
}

GPathName PortsFile()
{
    try {
        const GPathName folder(GFileSystem::GetSpecialFolder(kMakerSupportFolder),
                               QStringToGPathName(kProductFolder, false));
        return GPathName(folder, QStringToGPathName(kPortsFileName, false));
    } catch (const GException&) {
        return GPathName();
    }
}

QString ReadBasePort()
{
    const GPathName file = PortsFile();
    if (file.IsEmpty())
        return kDefaultBasePort;
    try {
        GPrefFileModule ports(file, GUTF8Encoding::GetDefault());
        const GString& value = ports.GetValue(GBuffer(kPortsSection), GBuffer(kFirstPortKey));
        // An empty value falls back to the default base. So does a read that throws, which is also
        // logged.
        if (!value.IsEmpty())
            return GStringToQString(value);
    } catch (const GException& failure) {
        LogInfo(QStringLiteral("Could not read 'PortsSettings.prefs' file: %1"),
                GStringToQString(failure.GetFullMessageString()));
    }
    return kDefaultBasePort;
}

// A base that is no number, or whose services would lie beyond the last port, would give ports
// that no service listens on: the default takes its place.
quint32 ParseBasePort(const QString& inText)
{
    bool ok = false;
    const quint32 base = inText.toUInt(&ok, 10);
    // With kHighestOffset 5 the largest accepted base is 65535 - 5 = 65530, whose highest service
    // lands on 65535; "65531", "-1" or "abc" all give 55091.
    if (ok && base <= std::numeric_limits<quint16>::max() - kHighestOffset)
        return base;
    LogInfo(QStringLiteral("Invalid first port in 'PortsSettings.prefs' file: %1; using the default"),
            inText);
    return kDefaultBasePort.toUInt();
}

}  // namespace

void Initialize(const QSharedPointer<TravokCommunication::ProcessLogWriter>& inLogger)
{
    GNInitialize();
    State& state = GetState();
    state.logger = inLogger;
    const quint32 base = ParseBasePort(ReadBasePort());
    // Example: base 55091 gives data and dashboard 55092, logger 55093, analytics 55094, processor
    // 55095, designer 55096. insert replaces existing names, so a second Initialize rewrites the
    // table.
    for (const ServiceOffset& service : kServiceOffsets)
        state.ports.insert(QString::fromLatin1(service.name), QString::number(base + service.offset, 10));
}

void Finalize()
{
    GNTerminate();
}

QString GetServicePort(const QString& inServiceName)
{
    const State& state = GetState();
    // Exact, case-sensitive lookup; an unknown name yields an empty string.
    const auto found = state.ports.constFind(inServiceName);
    if (found != state.ports.constEnd())
        return found.value();
    LogInfo(QStringLiteral("Failed to find the default port for %1"), inServiceName);
    return QString();
}

void SetConnectionListener(const std::shared_ptr<ConnectionListener>& inListener)
{
    GetState().listener = inListener;
}

std::shared_ptr<ConnectionListener> GetConnectionListener()
{
    return GetState().listener;
}

QSharedPointer<TravokCommunication::ProcessLogWriter> GetLogger()
{
    return GetState().logger;
}

void LogInfo(const QString& inMessage, const QString& inArgument)
{
    // Before Initialize, or with a null log, the message is dropped.
    if (const auto logger = GetState().logger)
        logger->LogInfo(inMessage, inArgument);
}

void LogDebug(const QString& inMessage, const QString& inArgument)
{
    if (const auto logger = GetState().logger)
        logger->LogDebug(inMessage, inArgument);
}

}  // namespace TravokRESTClient
