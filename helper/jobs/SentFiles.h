#pragma once

#include "helper/jobs/FileStamp.h"

#include <QString>

#include <vector>

// The files an upload reads as they are, each with its stamp from before the upload read it. A file
// that changed since (saved in place, a new file renamed over it, removed) can then end the upload
// before its last bytes go out, so that the service never gets a body spliced of two saves, and
// tells after the service's answer whether what it got is still what the path holds.
class SentFiles {
public:
    // Notes the file as it is now; false when it cannot be examined (it is missing).
    bool Add(const QString& path);
    // The first file that is no longer as it was noted; empty when none changed.
    QString FirstChanged() const;
    // The stamp the file was noted with; the file must have been added.
    const FileStamp& StampOf(const QString& path) const;

private:
    struct Sent {
        QString path;
        FileStamp stamp;
    };
    std::vector<Sent> mFiles;
};
