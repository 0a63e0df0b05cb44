/*
 * Builds a file whose full path is longer than PATH_MAX, below a given folder. It makes a chain of
 * long-named folders whose innermost path stays just under the limit, then puts a file with a
 * 255-byte name in it. Every step opens or makes the next item through the previous folder's
 * descriptor (openat, mkdirat). The destructor removes everything the same way, innermost first.
 */
#include "helper/tests/files/FileBeyondPathLimit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <stdexcept>

namespace filetests {

namespace {

// The innermost folder's path ends this far below the limit: a file name of 255 bytes goes beyond it.
constexpr std::size_t kInnermostPathSize = PATH_MAX - 200;
constexpr std::size_t kFolderNameSize = 200;

int OpenFolderAt(int inFolder, const std::string& inName)
{
    const int folder = ::openat(inFolder, inName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        throw std::runtime_error("cannot open " + inName);
    return folder;
}

}  // namespace

FileBeyondPathLimit::FileBeyondPathLimit(const std::string& inFolder) : mFolder(inFolder)
{
    mLevels.push_back(OpenFolderAt(AT_FDCWD, inFolder));
    std::string path = inFolder;
    // Each pass adds a slash and a name. The loop ends once fewer than two bytes remain, since a
    // name needs at least one byte plus its slash.
    while (path.size() + 2 <= kInnermostPathSize) {
        // The last name is cut so the path ends exactly at kInnermostPathSize: with 50 bytes left
        // it is 49 bytes long, plus its slash.
        const std::string name(std::min(kFolderNameSize, kInnermostPathSize - path.size() - 1), 'd');
        if (::mkdirat(mLevels.back(), name.c_str(), 0755) != 0)
            throw std::runtime_error("cannot make a folder in " + path);
        mLevels.push_back(OpenFolderAt(mLevels.back(), name));
        mNames.push_back(name);
        path += "/" + name;
    }
    const std::string fileName(255, 'f');
    const int file =
        ::openat(mLevels.back(), fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (file < 0 || ::write(file, "beyond", 6) != 6)
        throw std::runtime_error("cannot make the file in " + path);
    ::close(file);
    mNames.push_back(fileName);
    mPath = path + "/" + fileName;
}

FileBeyondPathLimit::~FileBeyondPathLimit()
{
    // Walks back from the file, which is the last name and is unlinked plainly. Each other name is
    // a folder removed with AT_REMOVEDIR through mLevels[level], its parent's descriptor, since
    // the given folder sits at mLevels[0].
    for (std::size_t level = mNames.size(); level-- > 0;) {
        const bool isFile = level + 1 == mNames.size();
        ::unlinkat(mLevels[level], mNames[level].c_str(), isFile ? 0 : AT_REMOVEDIR);
    }
    for (const int folder : mLevels)
        ::close(folder);
}

std::string FileBeyondPathLimit::Top() const
{
    return mFolder + "/" + mNames.front();
}

}  // namespace filetests
