#pragma once

#include <QMimeType>
#include <QString>

// Applications as the freedesktop specifications describe them: desktop entries in the XDG
// "applications" folders, and the user's and the system's choices of default applications in the
// mimeapps.list files and the MIME cache. Nothing here runs an application.
struct DesktopApplication {
    QString id;    // desktop file id, "org.example.Editor.desktop"
    QString path;  // the desktop entry's file
    QString name;  // its Name
    QString exec;  // its Exec line, unexpanded
};

// The default application for files with this name extension (without the dot), as xdg-open finds
// it: the MIME type the shared MIME database gives the extension, then its parent types, each looked
// up in the mimeapps.list files (defaults, then added associations), then in the old defaults.list
// files and the MIME cache; where none of these names one for any of them, the installed entries
// that list the type, then those that list a parent type (highest InitialPreference first), as the
// desktop's own fallback finds them without a MIME cache. Entries that are hidden, or whose TryExec
// program is not installed, are passed over as the desktop passes over them. False when there is none.
bool DefaultApplicationForExtension(const QString& inExtension, DesktopApplication& outApplication);
// The default application for files of this MIME type, found as above.
bool DefaultApplicationForType(const QMimeType& inType, DesktopApplication& outApplication);

// An installed application whose desktop file id is inIdentifier (with or without ".desktop"), or else
// whose id or Name is inName (letter case ignored). Empty texts are not looked for.
bool FindDesktopApplication(const QString& inName, const QString& inIdentifier,
                            DesktopApplication& outApplication);
