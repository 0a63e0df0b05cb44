#include "helper/crashsettings/DisplayReach.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QStringList>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstring>

namespace {

enum class Family { X11, Wayland, Invisible, ScreenOfItsOwn };

// Qt matches platform names without regard to case.
Family FamilyOf(const QString& platform)
{
    const QString name = platform.toLower();
    if (name == QLatin1String("xcb"))
        return Family::X11;
    if (name.startsWith(QLatin1String("wayland")))
        return Family::Wayland;
    if (ShowsNothing(name))
        return Family::Invisible;
    return Family::ScreenOfItsOwn;
}

// The names of QT_QPA_PLATFORM's platforms, their options (after ":") aside.
QStringList PlatformNames(const QString& platforms)
{
    QStringList names;
    for (const QString& platform : platforms.split(QLatin1Char(';'))) {
        const QString name = platform.section(QLatin1Char(':'), 0, 0).trimmed();
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

QString WaylandSocketPath(const DisplayEnvironment& environment)
{
    if (environment.waylandDisplay.startsWith(QLatin1Char('/')))
        return environment.waylandDisplay;
    if (environment.runtimeFolder.isEmpty())
        return QString();
    return environment.runtimeFolder + QLatin1Char('/') + environment.waylandDisplay;
}

// How trying one platform's display went.
struct Attempt {
    bool reached = false;
    bool named = false;  // its variable was set
    QString reason;      // unless reached
};

Attempt TryX11(const DisplayEnvironment& environment, const DisplayProbe& probe)
{
    if (environment.x11Display.isEmpty())
        return {false, false, QStringLiteral("DISPLAY is not set")};
    if (!probe.reachX11(environment.x11Display))
        return {
            false, true,
            QStringLiteral("the X11 display \"%1\" (DISPLAY) cannot be reached").arg(environment.x11Display)};
    return {true, true, QString()};
}

Attempt TryWayland(const DisplayEnvironment& environment, const DisplayProbe& probe)
{
    if (environment.waylandDisplay.isEmpty())
        return {false, false, QStringLiteral("WAYLAND_DISPLAY is not set")};
    const QString path = WaylandSocketPath(environment);
    if (path.isEmpty() || !probe.reachWayland(path))
        return {false, true,
                QStringLiteral("the Wayland display \"%1\" (WAYLAND_DISPLAY) cannot be reached")
                    .arg(environment.waylandDisplay)};
    return {true, true, QString()};
}

// Where Qt looks for platform plug-ins: the "platforms" folders of its plug-in folder, of those of
// QT_PLUGIN_PATH and of the program's own folder, and QT_QPA_PLATFORM_PLUGIN_PATH.
QStringList PlatformPluginFolders()
{
    QStringList bases = qEnvironmentVariable("QT_PLUGIN_PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    bases << QLibraryInfo::location(QLibraryInfo::PluginsPath)
          << QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).path();
    QStringList folders;
    for (const QString& base : bases)
        folders << base + QStringLiteral("/platforms");
    const QString platformFolder = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH");
    if (!platformFolder.isEmpty())
        folders << platformFolder;
    return folders;
}

// Read from the plug-ins' metadata: nothing is loaded.
bool HasPlatformPlugin(const QString& platform)
{
    for (const QString& folder : PlatformPluginFolders()) {
        for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files)) {
            const QJsonObject metaData =
                QPluginLoader(file.absoluteFilePath()).metaData().value(QLatin1String("MetaData")).toObject();
            for (const QJsonValue key : metaData.value(QLatin1String("Keys")).toArray())
                if (key.toString().compare(platform, Qt::CaseInsensitive) == 0)
                    return true;
        }
    }
    return false;
}

// Platforms other than X11 and Wayland need no display of the environment's.
Attempt TryDisplay(Family family, const DisplayEnvironment& environment, const DisplayProbe& probe)
{
    if (family == Family::X11)
        return TryX11(environment, probe);
    if (family == Family::Wayland)
        return TryWayland(environment, probe);
    return {true, false, QString()};
}

// The connection to the last X server that answered stays open for the rest of the process: an X
// server whose last client leaves resets itself, and a connection made meanwhile (Qt's own, a moment
// after the probe) may be dropped.
class HeldX11Connection {
public:
    ~HeldX11Connection() { Hold(nullptr); }
    // Takes the new connection before it lets the earlier one go.
    void Hold(xcb_connection_t* inConnection)
    {
        if (mConnection)
            xcb_disconnect(mConnection);
        mConnection = inConnection;
    }

private:
    xcb_connection_t* mConnection = nullptr;
};

bool ReachX11(const QString& display)
{
    static HeldX11Connection held;
    xcb_connection_t* connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    if (!connection)
        return false;
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return false;
    }
    held.Hold(connection);
    return true;
}

bool ReachWayland(const QString& socketPath)
{
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || size_t(path.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return false;
    const bool reached = ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(socket);
    return reached;
}

}  // namespace

DisplayEnvironment ReadDisplayEnvironment()
{
    return {qEnvironmentVariable("QT_QPA_PLATFORM"), qEnvironmentVariable("DISPLAY"),
            qEnvironmentVariable("WAYLAND_DISPLAY"), qEnvironmentVariable("XDG_RUNTIME_DIR")};
}

DisplayProbe SystemDisplayProbe()
{
    return {HasPlatformPlugin, ReachX11, ReachWayland};
}

bool ShowsNothing(const QString& platformName)
{
    const QString name = platformName.toLower();
    return name == QLatin1String("offscreen") || name == QLatin1String("minimal");
}

DisplayFinding FindDisplay(const DisplayEnvironment& environment, const DisplayProbe& probe)
{
    QStringList platforms = PlatformNames(environment.platforms);
    const bool chosen = !platforms.isEmpty();
    // Without a platform named, Qt picks X11 or Wayland by the session: either display will do.
    if (!chosen)
        platforms = QStringList{QStringLiteral("xcb"), QStringLiteral("wayland")};
    QStringList unreachable;
    QStringList missing;
    for (const QString& platform : platforms) {
        const Family family = FamilyOf(platform);
        // The display first: where none answers, the plug-in does not matter.
        const Attempt attempt = TryDisplay(family, environment, probe);
        if (attempt.reached && !probe.hasPlugin(platform)) {
            missing << QStringLiteral("Qt has no plug-in for the platform \"%1\"").arg(platform);
            continue;
        }
        if (attempt.reached && family == Family::Invisible)
            return {DisplayKind::Unseen, platform,
                    QStringLiteral("the Qt platform \"%1\" shows nothing").arg(platform)};
        if (attempt.reached)
            return {DisplayKind::Seen, platform, QString()};
        if (attempt.named)
            unreachable << attempt.reason;
        else
            missing << (chosen ? QStringLiteral("the Qt platform \"%1\" needs a display, but %2")
                                     .arg(platform, attempt.reason)
                               : attempt.reason);
    }
    unreachable.removeDuplicates();
    if (!unreachable.isEmpty())
        return {DisplayKind::Unreachable, QString(), unreachable.join(QStringLiteral("; "))};
    if (!chosen && environment.x11Display.isEmpty() && environment.waylandDisplay.isEmpty())
        return {DisplayKind::Missing, QString(),
                QStringLiteral("neither DISPLAY nor WAYLAND_DISPLAY is set")};
    missing.removeDuplicates();
    return {DisplayKind::Missing, QString(), missing.join(QStringLiteral("; "))};
}
