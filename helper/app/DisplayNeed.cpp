#include "helper/app/DisplayNeed.h"

#include <QStringList>

namespace {

// A platform plugin by name ("xcb", "wayland-egl", "offscreen"); arguments after ":" aside.
bool HasItsDisplay(const QString& platform, const QString& display, const QString& waylandDisplay)
{
    const QString name = platform.section(QLatin1Char(':'), 0, 0).trimmed();
    if (name == QLatin1String("xcb"))
        return !display.isEmpty();
    if (name.startsWith(QLatin1String("wayland")))
        return !waylandDisplay.isEmpty();
    return !name.isEmpty();
}

}  // namespace

QString MissingDisplayMessage(const QString& platforms, const QString& display, const QString& waylandDisplay)
{
    // Without a platform named, Qt picks X11 or Wayland by the session: either display will do.
    if (platforms.trimmed().isEmpty()) {
        if (!display.isEmpty() || !waylandDisplay.isEmpty())
            return QString();
    } else {
        // Qt tries the platforms of a list in turn.
        for (const QString& platform : platforms.split(QLatin1Char(';')))
            if (HasItsDisplay(platform, display, waylandDisplay))
                return QString();
    }
    return QStringLiteral(
        "Travok_Helper needs a display for its file dialogs and questions, but none is set "
        "(DISPLAY for X11, WAYLAND_DISPLAY for Wayland). Start it in a desktop session, or on a machine "
        "without a display with QT_QPA_PLATFORM=offscreen (then nobody can answer a dialog: file "
        "picks wait, and web pages are refused unless their origins are in \"AllowedOrigins\").");
}
