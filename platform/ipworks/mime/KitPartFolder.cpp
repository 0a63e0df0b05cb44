/*
 * Keeps one folder for decoded part files. Create makes it once with mkdtemp, and CreateFile opens
 * new files in it that must not exist yet. Remove, also run by the destructor, deletes its entries
 * and the folder, so the next Create makes a fresh one.
 */
#include "platform/ipworks/mime/KitPartFolder.h"

#include "platform/ipworks/mime/KitMultipartDecoder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace IPWorksKit::Mime {

PartFolder::~PartFolder()
{
    Remove();
}

void PartFolder::Create(const std::string& inBase)
{
    // An existing folder is reused, and the base passed on later calls is ignored until Remove.
    if (!mPath.empty())
        return;
    std::string base = inBase;
    if (base.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    }
    std::vector<char> name(base.begin(), base.end());
    const char* pattern = "/mime-XXXXXX";
    // Adding one to strlen copies the terminating null that mkdtemp needs in the buffer it
    // rewrites.
    name.insert(name.end(), pattern, pattern + std::strlen(pattern) + 1);
    // mkdtemp fills in the XXXXXX with a unique suffix and makes the folder with mode 0700.
    if (mkdtemp(name.data()) == nullptr)
        throw DecodeError(kCannotCreateFile, "Could not create a folder for decoded parts in " + base + ": "
                                                 + std::strerror(errno));
    mPath = name.data();
}

int PartFolder::CreateFile(const std::string& inName, std::string& outPath)
{
    outPath = mPath + "/" + inName;
    // O_EXCL fails when the name exists and O_NOFOLLOW refuses a symbolic link, so no existing
    // entry is opened.
    const int fd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw DecodeError(kCannotCreateFile, "Could not create a temporary file to decode the data: "
                                                 + std::string(std::strerror(errno)));
    return fd;
}

void PartFolder::Remove()
{
    if (mPath.empty())
        return;
    // The folder holds only the files this object made; nothing in it is followed.
    if (DIR* folder = opendir(mPath.c_str())) {
        while (const dirent* entry = readdir(folder)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                unlinkat(dirfd(folder), name.c_str(), 0);
        }
        closedir(folder);
    }
    // rmdir succeeds only on an empty folder; mPath is cleared either way.
    rmdir(mPath.c_str());
    mPath.clear();
}

}  // namespace IPWorksKit::Mime
