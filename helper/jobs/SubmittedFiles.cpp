#include "helper/jobs/SubmittedFiles.h"

#include <QDirIterator>
#include <QFileInfo>

namespace SubmittedFiles {

namespace {

// Without QDir::System the walk lists no pipes, sockets, devices or dangling links.
QDirIterator FolderWalk(const QString& folder)
{
    return QDirIterator(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
}

}  // namespace

bool IsUploadedFile(const QString& path)
{
    return QFileInfo(path).isFile();
}

QStringList InFolder(const QString& folder)
{
    QStringList theFiles;
    QDirIterator theWalk = FolderWalk(folder);
    while (theWalk.hasNext())
        theFiles << theWalk.next();
    return theFiles;
}

bool FolderHasNone(const QString& folder)
{
    return !FolderWalk(folder).hasNext();
}

}  // namespace SubmittedFiles
