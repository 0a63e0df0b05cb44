#include "helper/crashsettings/DisplayReach.h"

#include "base/EscapedText.h"
#include "helper/crashsettings/X11Handshake.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QList>
#include <QPluginLoader>
#include <QStringList>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace {

// A text from the environment as a message shows it: its control characters (an escape sequence, a
// bidirectional override) escaped.
QString Shown(const QString& text)
{
    return QString::fromStdString(travok::text::EscapedText(text.toStdString()));
}

enum class Family { X11, Wayland, Invisible, Unwatched, ScreenDevice, Unknown };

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
    if (name == QLatin1String("vnc"))
        return Family::Unwatched;
    if (name == QLatin1String("eglfs") || name == QLatin1String("minimalegl")
        || name == QLatin1String("linuxfb"))
        return Family::ScreenDevice;
    return Family::Unknown;
}

// One platform of QT_QPA_PLATFORM: "name:option:option".
struct PlatformEntry {
    QString name;
    QStringList options;
    QString whole;
};

QList<PlatformEntry> PlatformEntries(const QString& platforms)
{
    QList<PlatformEntry> entries;
    for (const QString& platform : platforms.split(QLatin1Char(';'))) {
        const QString whole = platform.trimmed();
        QStringList parts = whole.split(QLatin1Char(':'));
        const QString name = parts.takeFirst().trimmed();
        if (!name.isEmpty())
            entries.append({name, parts, whole});
    }
    return entries;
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
    const X11Reach reach = probe.reachX11(environment.x11Display);
    if (reach.answered)
        return {true, true, QString()};
    // The server's reason tells the user what to mend ("Invalid MIT-MAGIC-COOKIE-1 key").
    if (!reach.declined.isEmpty())
        return {false, true,
                QStringLiteral("the X11 display \"%1\" (DISPLAY) refuses the connection: %2")
                    .arg(Shown(environment.x11Display), reach.declined)};
    return {false, true,
            QStringLiteral("the X11 display \"%1\" (DISPLAY) cannot be reached")
                .arg(Shown(environment.x11Display))};
}

Attempt TryWayland(const DisplayEnvironment& environment, const DisplayProbe& probe)
{
    if (environment.waylandDisplay.isEmpty())
        return {false, false, QStringLiteral("WAYLAND_DISPLAY is not set")};
    const QString path = WaylandSocketPath(environment);
    if (path.isEmpty() || !probe.reachWayland(path))
        return {false, true,
                QStringLiteral("the Wayland display \"%1\" (WAYLAND_DISPLAY) cannot be reached")
                    .arg(Shown(environment.waylandDisplay))};
    return {true, true, QString()};
}

// The devices a platform that draws on a screen device opens: linuxfb its "fb=" option's frame
// buffer (the first one by default), eglfs and minimalegl a DRM card or the frame buffer.
QStringList ScreenDevices(const PlatformEntry& platform)
{
    if (platform.name.compare(QLatin1String("linuxfb"), Qt::CaseInsensitive) == 0) {
        for (const QString& option : platform.options)
            if (option.startsWith(QLatin1String("fb=")))
                return {option.mid(3)};
        return {QStringLiteral("/dev/fb0")};
    }
    return {QStringLiteral("/dev/dri/card0"), QStringLiteral("/dev/fb0")};
}

Attempt TryScreenDevice(const PlatformEntry& platform, const DisplayProbe& probe)
{
    const QStringList devices = ScreenDevices(platform);
    for (const QString& device : devices)
        if (probe.opensScreenDevice(device))
            return {true, true, QString()};
    const QString which =
        devices.size() == 1
            ? QStringLiteral("%1 does not open as one").arg(Shown(devices.front()))
            : QStringLiteral("neither %1 opens as one").arg(Shown(devices.join(QStringLiteral(" nor "))));
    return {false, true,
            QStringLiteral("the Qt platform \"%1\" draws on a screen device, and %2")
                .arg(Shown(platform.name), which)};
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

// Platforms that show nothing, or on no screen that somebody is known to see, need no display.
Attempt TryDisplay(Family family, const PlatformEntry& platform, const DisplayEnvironment& environment,
                   const DisplayProbe& probe)
{
    if (family == Family::X11)
        return TryX11(environment, probe);
    if (family == Family::Wayland)
        return TryWayland(environment, probe);
    if (family == Family::ScreenDevice)
        return TryScreenDevice(platform, probe);
    return {true, false, QString()};
}

// Why nobody would see a window on a platform that starts without a display.
QString UnseenReason(Family family, const QString& platform)
{
    if (family == Family::Invisible)
        return QStringLiteral("the Qt platform \"%1\" shows nothing").arg(Shown(platform));
    if (family == Family::Unwatched)
        return QStringLiteral(
                   "the Qt platform \"%1\" shows its screen to whoever connects, not to a known user")
            .arg(Shown(platform));
    return QStringLiteral("nobody is known to see the screen of the Qt platform \"%1\"").arg(Shown(platform));
}

// The connection to the last X server that answered stays open for the rest of the process: an X
// server whose last client leaves resets itself, and a connection made meanwhile (Qt's own, a moment
// after the probe) may be dropped.
void HoldX11Connection(int inSocket)
{
    static int held = -1;
    if (held >= 0)
        ::close(held);
    held = inSocket;
}

X11Reach ReachX11(const QString& display, const DisplayPatience& patience)
{
    DisplayWait wait(patience, QStringLiteral("the X11 display \"%1\" (DISPLAY)").arg(Shown(display)));
    const X11Handshake handshake = ShakeHandsWithX11(display.toLocal8Bit().toStdString(), wait);
    // Qt's connection presents what the probe could not: it decides, and QtStartGuard tells when it is
    // not let in.
    if (handshake.answer == X11Answer::Undecided)
        return true;
    if (handshake.answer == X11Answer::Declined)
        return {false, handshake.declined.isEmpty() ? QStringLiteral("no reason given") : handshake.declined};
    if (handshake.answer != X11Answer::Answered)
        return false;
    HoldX11Connection(handshake.socket);
    return true;
}

// A compositor that accepts the connection must also answer a round trip (wl_display.sync, whose
// callback's "done" comes back) within the time: Qt would wait for that answer for ever.
bool ReachWayland(const QString& socketPath, const DisplayPatience& patience)
{
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || size_t(path.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (socket < 0)
        return false;
    DisplayWait wait(patience,
                     QStringLiteral("the Wayland display \"%1\" (WAYLAND_DISPLAY)").arg(Shown(socketPath)));
    // The display object (1) asks for a callback (new object 2): opcode 0, 12 bytes, in host order.
    const uint32_t sync[] = {1, (12u << 16) | 0u, 2};
    char byte = 0;
    const bool answered = wait.Connect(socket, &address, sizeof address)
                          && wait.Send(socket, sync, sizeof sync) && wait.Receive(socket, &byte, 1);
    ::close(socket);
    return answered;
}

// Linux's device numbers for DRM cards and frame buffers.
constexpr unsigned kDrmMajor = 226;
constexpr unsigned kFrameBufferMajor = 29;

bool OpensScreenDevice(const QString& devicePath)
{
    const int device = ::open(QFile::encodeName(devicePath).constData(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (device < 0)
        return false;
    struct stat status = {};
    const bool screen = ::fstat(device, &status) == 0 && S_ISCHR(status.st_mode)
                        && (major(status.st_rdev) == kDrmMajor || major(status.st_rdev) == kFrameBufferMajor);
    ::close(device);
    return screen;
}

}  // namespace

DisplayEnvironment ReadDisplayEnvironment()
{
    return {qEnvironmentVariable("QT_QPA_PLATFORM"), qEnvironmentVariable("DISPLAY"),
            qEnvironmentVariable("WAYLAND_DISPLAY"), qEnvironmentVariable("XDG_RUNTIME_DIR")};
}

DisplayProbe SystemDisplayProbe(const DisplayPatience& patience)
{
    return {HasPlatformPlugin, [patience](const QString& display) { return ReachX11(display, patience); },
            [patience](const QString& socketPath) { return ReachWayland(socketPath, patience); },
            OpensScreenDevice};
}

bool ShowsNothing(const QString& platformName)
{
    const QString name = platformName.toLower();
    return name == QLatin1String("offscreen") || name == QLatin1String("minimal");
}

bool ShowsToAKnownUser(const QString& platformName)
{
    const Family family = FamilyOf(platformName);
    return family == Family::X11 || family == Family::Wayland || family == Family::ScreenDevice;
}

DisplayFinding FindDisplay(const DisplayEnvironment& environment, const DisplayProbe& probe)
{
    QList<PlatformEntry> platforms = PlatformEntries(environment.platforms);
    const bool chosen = !platforms.isEmpty();
    // Without a platform named, Qt picks X11 or Wayland by the session: either display will do.
    if (!chosen)
        platforms = {{QStringLiteral("xcb"), {}, QStringLiteral("xcb")},
                     {QStringLiteral("wayland"), {}, QStringLiteral("wayland")}};
    QStringList unreachable;
    QStringList missing;
    for (const PlatformEntry& platform : platforms) {
        const Family family = FamilyOf(platform.name);
        // The display first: where none answers, the plug-in does not matter.
        const Attempt attempt = TryDisplay(family, platform, environment, probe);
        if (attempt.reached && !probe.hasPlugin(platform.name)) {
            missing << QStringLiteral("Qt has no plug-in for the platform \"%1\"").arg(Shown(platform.name));
            continue;
        }
        if (attempt.reached && !attempt.named)
            return {DisplayKind::Unseen, platform.name, UnseenReason(family, platform.name), platform.whole};
        if (attempt.reached)
            return {DisplayKind::Seen, platform.name, QString(), platform.whole};
        if (attempt.named)
            unreachable << attempt.reason;
        else
            missing << (chosen ? QStringLiteral("the Qt platform \"%1\" needs a display, but %2")
                                     .arg(Shown(platform.name), attempt.reason)
                               : attempt.reason);
    }
    unreachable.removeDuplicates();
    if (!unreachable.isEmpty())
        return {DisplayKind::Unreachable, QString(), unreachable.join(QStringLiteral("; ")), QString()};
    if (!chosen && environment.x11Display.isEmpty() && environment.waylandDisplay.isEmpty())
        return {DisplayKind::Missing, QString(), QStringLiteral("neither DISPLAY nor WAYLAND_DISPLAY is set"),
                QString()};
    missing.removeDuplicates();
    return {DisplayKind::Missing, QString(), missing.join(QStringLiteral("; ")), QString()};
}
