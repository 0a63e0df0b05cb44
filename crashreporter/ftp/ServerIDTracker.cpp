/*
 * Identifies the server once per connection. The first line starting with 220 sets the id to -1,
 * then to the first listed name found in the lower-cased greeting. Later lines change nothing.
 */
#include "crashreporter/ftp/ServerIDTracker.h"

#include <QString>

ServerIDTracker::~ServerIDTracker() = default;

void ServerIDTracker::OnLine(const char* inLine)
{
    if (mID != kNoGreeting || inLine == nullptr || QByteArray(inLine).left(3) != "220")
        return;
    const QString greeting = QString::fromUtf8(inLine + 3).toLower();
    const struct {
        const char* name;
        int32 id;
    } kServers[] = {{"pure-ftpd", 1}, {"cerberus", 0}, {"rumpus", 2}, {"microsoft ftp service", 3}};
    mID = -1;
    for (const auto& server : kServers) {
        if (greeting.contains(QLatin1String(server.name))) {
            mID = server.id;
            return;
        }
    }
}
