#pragma once

#include <QFileInfo>
#include <QString>

// The hidden folders of the download folder in which the job manager's files wait while they are
// not the user's yet: a download until it is complete, and the edited file while it is uploaded.
// Each is removed with what it holds when its object goes, unless handed over.

// A fresh download, which nobody has seen yet: it takes the job folder's place once complete.
class DownloadStaging {
public:
    // Throws std::runtime_error "Failed to create folder <path>" when it cannot be made.
    DownloadStaging();
    ~DownloadStaging();
    DownloadStaging(const DownloadStaging&) = delete;
    DownloadStaging& operator=(const DownloadStaging&) = delete;

    const QString& Path() const { return mPath; }
    // It has become the job folder: it stays.
    void Installed() { mPath.clear(); }

private:
    QString mPath;
};

// What the edited file holds now, under the name the web service expects (JobFolders::UploadName:
// the job id with the file's extension): the file itself when it has that name, else a symbolic
// link to it (a copy where the file system makes none, or makes one that does not lead to the file when
// opened) in a hidden folder, not in the job folder, which the user sees in the editor's dialogs. The
// edited file stays at the path its editor saves to, and neither the link nor the copy changes its stamps
// (FileStamp). The hidden folder goes with the object, also when no descriptor is left to list it.
class UploadFile {
public:
    // Throws std::runtime_error when neither a link nor a copy could be made.
    UploadFile(const QString& jobId, const QFileInfo& file);
    ~UploadFile();
    UploadFile(const UploadFile&) = delete;
    UploadFile& operator=(const UploadFile&) = delete;

    const QString& Path() const { return mPath; }

private:
    // Makes the link at mPath; false, leaving nothing there, when it cannot be made or does not open
    // the file.
    bool LinkLeadsTo(const QString& file) const;

    QString mFolder;
    QString mPath;
};
