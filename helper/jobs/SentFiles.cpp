#include "helper/jobs/SentFiles.h"

#include <algorithm>
#include <stdexcept>

bool SentFiles::Add(const QString& path)
{
    const std::optional<FileStamp> theStamp = FileStamp::Settled(path);
    if (!theStamp)
        return false;
    mFiles.push_back({path, *theStamp});
    return true;
}

QString SentFiles::FirstChanged() const
{
    for (const Sent& theFile : mFiles) {
        if (FileStamp::Of(theFile.path) != theFile.stamp)
            return theFile.path;
    }
    return QString();
}

const FileStamp& SentFiles::StampOf(const QString& path) const
{
    const auto theFile =
        std::find_if(mFiles.begin(), mFiles.end(), [&](const Sent& sent) { return sent.path == path; });
    if (theFile == mFiles.end())
        throw std::logic_error("the file was not sent");
    return theFile->stamp;
}
