#include "helper/app/DisplayNeed.h"

QString MissingDisplayMessage(const DisplayFinding& finding)
{
    if (finding.kind == DisplayKind::Seen || finding.kind == DisplayKind::Unseen)
        return QString();
    return QStringLiteral(
               "Travok_Helper needs a display for its file dialogs and questions, but %1. Start it in a "
               "desktop session, or on a machine without a display with QT_QPA_PLATFORM=offscreen (then "
               "nobody can answer a dialog: file picks wait, and web pages are refused unless their "
               "origins are in \"AllowedOrigins\").")
        .arg(finding.reason);
}
