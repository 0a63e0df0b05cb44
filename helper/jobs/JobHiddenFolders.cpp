#include "helper/jobs/JobHiddenFolders.h"

#include "helper/files/OwnHiddenNames.h"
#include "helper/jobs/JobFolders.h"
#include "helper/jobs/JobRequests.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

DownloadStaging::DownloadStaging()
    : mPath(
        JobFolders::MakeHiddenFolder(JobFolders::DownloadFolder(), Velmora::OwnHiddenNames::kDownloadPrefix))
{}

DownloadStaging::~DownloadStaging()
{
    if (!mPath.isEmpty())
        QDir(mPath).removeRecursively();
}

UploadFile::UploadFile(const QString& jobId, const QFileInfo& file)
{
    QString theName = jobId;
    if (!file.completeSuffix().isEmpty())
        theName += QLatin1Char('.') + file.completeSuffix();
    if (theName == file.fileName()) {
        mPath = file.absoluteFilePath();
        return;
    }
    mFolder =
        JobFolders::MakeHiddenFolder(JobFolders::DownloadFolder(), Velmora::OwnHiddenNames::kUploadPrefix);
    mPath = mFolder + QLatin1Char('/') + theName;
    // A link costs no room and no time; what the link leads to is the file as it is now.
    if (linkat(AT_FDCWD, QFile::encodeName(file.absoluteFilePath()).constData(), AT_FDCWD,
               QFile::encodeName(mPath).constData(), AT_SYMLINK_FOLLOW)
            != 0
        && !QFile::copy(file.absoluteFilePath(), mPath))
        JobRequests::Fail(
            QStringLiteral("Failed to copy file %1 for the upload").arg(file.absoluteFilePath()));
}

UploadFile::~UploadFile()
{
    if (!mFolder.isEmpty())
        QDir(mFolder).removeRecursively();
}
