#include "platform/ipworks/KitLocalFiles.h"

#include "base/HiddenSiblings.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <memory>

namespace IPWorksKit {

std::string FolderOfPath(const std::string& inPath)
{
    const std::size_t slash = inPath.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : inPath.substr(0, slash);
}

namespace {

constexpr char kDownloadingTag[] = "downloading";

std::atomic<unsigned> sDownloadCounter{0};

std::string NameOfPath(const std::string& inPath)
{
    const std::size_t slash = inPath.rfind('/');
    return slash == std::string::npos ? inPath : inPath.substr(slash + 1);
}

// The files that killed downloads to the name left beside it: their processes no longer run and no
// download holds them (one in another PID namespace may run all the same).
void RemoveLeftoversOf(const std::string& inFolder, const std::string& inName)
{
    std::unique_ptr<DIR, int (*)(DIR*)> folder(opendir(inFolder.c_str()), &closedir);
    if (!folder)
        return;
    while (const dirent* entry = readdir(folder.get())) {
        travok::hidden::Sibling part;
        if (!travok::hidden::ReadSibling(entry->d_name, part) || part.tag != kDownloadingTag
            || !travok::hidden::IsFittedFrom(part.itemName, inName))
            continue;
        const travok::hidden::PartClaim claim(dirfd(folder.get()), entry->d_name, part.process, part.made);
        if (claim.Claimed())
            unlinkat(dirfd(folder.get()), entry->d_name, 0);
    }
}

}  // namespace

int CreateFileBeside(const std::string& inTarget, std::string& outPath)
{
    const std::string folder = FolderOfPath(inTarget);
    const std::string name = NameOfPath(inTarget);
    RemoveLeftoversOf(folder, name);
    for (;;) {
        const std::string path =
            folder + "/" + travok::hidden::PartName(name, kDownloadingTag, sDownloadCounter++);
        const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (file < 0 && errno != EEXIST)
            return file;
        if (file < 0)
            continue;
        // Held while the download writes it; one that a collector took first is its to remove.
        if (travok::hidden::HoldNewPart(file)) {
            outPath = path;
            return file;
        }
        close(file);
    }
}

bool SettleFile(int inFile, const char** outStep)
{
    const bool synced = fsync(inFile) == 0 || errno == EINVAL;
    const int syncError = errno;
    const bool closed = close(inFile) == 0;
    if (!synced)
        errno = syncError;
    if (outStep != nullptr)
        *outStep = !synced ? "its sync" : "its close";
    return synced && closed;
}

bool SyncFolderOf(const std::string& inPath)
{
    const int folder = open(FolderOfPath(inPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return false;
    const bool synced = fsync(folder) == 0 || errno == EINVAL;
    const int error = errno;
    close(folder);
    errno = error;
    return synced;
}

mode_t NewFileMode()
{
    // Read without changing it: umask() would change it for every thread for a moment.
    std::ifstream status("/proc/self/status");
    mode_t mask = 022;
    for (std::string line; std::getline(status, line);) {
        if (line.compare(0, 6, "Umask:") == 0)
            mask = static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    }
    return 0666 & ~mask;
}

}  // namespace IPWorksKit
