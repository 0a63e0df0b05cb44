#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The temporary folder of one web-service request: "<program>-XXXXXX" in the temporary folder, as
// QTemporaryDir names it, removed when the request ends. A run that is killed cannot remove it, so
// the folder is locked (flock) while the request runs: a later start of the program tells a folder
// that a killed run left from one that a running request uses.
class RequestFolder {
public:
    RequestFolder();
    ~RequestFolder();
    RequestFolder(const RequestFolder&) = delete;
    RequestFolder& operator=(const RequestFolder&) = delete;

    // False when the folder could not be made.
    bool IsValid() const { return mFolder.isValid(); }
    QString Path() const { return mFolder.path(); }

    // Removes the request folders of this program that runs which ended left behind: empty folders of
    // its name, of this user, that nobody holds locked. Their paths; outRemained those that could not
    // go, with why.
    static QStringList RemoveLeftovers(const QString& inProgramName, QStringList& outRemained);

private:
    QTemporaryDir mFolder;
    int mLock = -1;
};
