/*
 * Builds the message shown when Qt finds no platform to start on, and builds Qt's command line
 * with the platform that answered, unless the arguments already name one.
 */
#include "helper/app/DisplayNeed.h"

#include <algorithm>

QString MissingDisplayMessage(const DisplayFinding& finding)
{
    // Qt can start for Seen and Unseen alike; any other kind gets the message with the finding's
    // reason.
    if (finding.kind == DisplayKind::Seen || finding.kind == DisplayKind::Unseen)
        return QString();
    return QStringLiteral(
               "Travok_Helper needs a display for its file dialogs and questions, but %1. Start it in a "
               "desktop session, or on a machine without a display with QT_QPA_PLATFORM=offscreen (then "
               "nobody can answer a dialog: file picks wait, and web pages are refused unless their "
               "origins are in \"AllowedOrigins\").")
        .arg(finding.reason);
}

std::vector<std::string> QtCommandLine(const std::vector<std::string>& arguments,
                                       const QString& platformEntry)
{
    // Qt takes its options with one dash or two.
    const bool named = std::any_of(arguments.begin(), arguments.end(), [](const std::string& argument) {
        return argument == "-platform" || argument == "--platform";
    });
    std::vector<std::string> commandLine = arguments;
    // For example, {"app"} with entry "xcb" becomes {"app", "-platform", "xcb"}, while an empty
    // entry adds nothing.
    if (!named && !platformEntry.isEmpty())
        commandLine.insert(commandLine.end(), {"-platform", platformEntry.toStdString()});
    return commandLine;
}
