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
// owner).
CrashDumpFolder PrepareCrashDumpFolder();

// The mark a crash leaves in the dump folder when its dump could not be written: "<id>" + this.
inline constexpr char kDumpNotWrittenMark[] = ".notwritten";

// A line for each crash that left its mark in folder (when it happened, and why it left no dump);
// the marks are removed.
QStringList TakeDumpNotWrittenNotes(const QString& folder);
