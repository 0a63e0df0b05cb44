#pragma once

#include <QString>
#include <QStringList>

// The folder crash dumps are written to: "VelmoraCrashReports" in the user's cache folder
// ($XDG_CACHE_HOME, else ~/.cache); never the shared temporary folder.
struct CrashDumpFolder {
    QString path;     // empty when the folder cannot be used
    QString refusal;  // why not, when path is empty
};

// Creates the folder with mode 0700 when missing and makes an existing folder of the user's own
// private (0700). Refuses what is not a real folder of the user's own (a link, a file, another
// owner), and a cache folder whose name is no UTF-8 text (naming its bytes, escaped).
CrashDumpFolder PrepareCrashDumpFolder();

// The marks a crash leaves in the dump folder, "<id>" + one of these: its dump could not be written;
// its dump was written but no reporter could be started for it (the mark holds why, as UTF-8).
inline constexpr char kDumpNotWrittenMark[] = ".notwritten";
inline constexpr char kDumpNotReportedMark[] = ".notreported";

// A line for each crash that left a mark in folder (when it happened, and what became of its dump),
// oldest first; the marks are removed.
QStringList TakeCrashMarkNotes(const QString& folder);
