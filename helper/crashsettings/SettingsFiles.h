#pragma once

#include <QString>
#include <QStringList>

// The settings files of an application of the organisation, in the order their values count: the
// user's file of the application and the organisation's file beside its folder, then the same two in
// every folder of $XDG_CONFIG_DIRS (default /etc/xdg), an earlier folder first. Qt's own settings read
// only the first of those folders, which on some desktops is a session's own folder.
QStringList SettingsFiles(const QString& organization, const QString& application);
