#pragma once

#include "foundation/core/GDateTime.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <string>

#include <sys/resource.h>

// The extended attribute that holds a file's resource fork.
extern const char kResourceForkAttribute[];

// The data size of a file plus the size of its resource fork (0 when it has none); 0 for folders
// and missing paths. Symbolic links are followed.
qint64 FileSizeWithResourceFork(const QString& inPath);
// The same for a path as the file system names it (any bytes).
qint64 FileSizeWithResourceFork(const QByteArray& inPath);
// The size of the resource fork of the file at the path (links followed); 0 when it has none.
qint64 ResourceForkSize(const QByteArray& inPath);
// The same for the entry inName of the open folder inFolder, whose path is inPath: looked up from the
// folder where the system can, which spares a lookup of every folder on the path.
qint64 ResourceForkSize(int inFolder, const char* inName, const QByteArray& inPath);
// The same where the path is made only when the system cannot look up from the folder: inPrefix, the
// folder's path ending in "/", and the name.
qint64 ResourceForkSizeIn(int inFolder, const QByteArray& inPrefix, const std::string& inName);
// A folder that is one item to the user: an application bundle or another package.
bool IsPackage(const QString& inPath);
// The value's fields as they read: as UTC when its offset from UTC is 0, else as local time.
GDateTime QDateTimeToGDateTime(const QDateTime& inValue);
// The path itself or its longest existing prefix cut at a '/'; empty when no such prefix exists.
QString NearestExistingPath(const QString& inPath);
// The local path of a "file:" URL, which may be written with plain spaces and non-ASCII characters;
// empty for anything else.
QString FileURLTextToPath(const QString& inUrlText);
// The path of the desktop entry of an installed application found by name or identifier (see
// FindDesktopApplication); empty when there is none.
QString FindApplicationPath(const QString& inApplicationName, const QString& inBundleIdentifier);
// Sets the soft and the hard limit of open files; 0 or the errno value.
int SetOpenFileLimit(rlim_t inLimit);
// Adds the program to the session's autostart or removes the entry that starts it (LoginItems.h);
// removing when no entry starts it answers true.
bool SetLoginItem(const QString& inApplicationPath, bool inAdd);
