#include "foundation/services/PLinuxProcesses.h"

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace PLinux {

namespace {

std::string ProcFile(int pid, const char* name)
{
    return "/proc/" + std::to_string(pid) + "/" + name;
}

// A /proc entry name that is a process id; 0 for anything else.
int ParsePid(const char* name)
{
    char* end = nullptr;
    const long value = std::strtol(name, &end, 10);
    return (*name && !*end && value > 0 && value <= INT_MAX) ? static_cast<int>(value) : 0;
}

// /proc/<pid>/stat: "pid (command) state ppid ..."; the command may hold spaces and ')'.
bool ReadStat(int pid, ProcessRecord& record)
{
    std::ifstream in(ProcFile(pid, "stat"));
    std::string text;
    if (!std::getline(in, text))
        return false;
    const size_t open = text.find('(');
    const size_t close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return false;
    std::istringstream rest(text.substr(close + 1));
    char state = 0;
    if (!(rest >> state >> record.parentPid))
        return false;
    record.pid = pid;
    record.command = text.substr(open + 1, close - open - 1);
    return true;
}

// The owner of /proc/<pid> is the process's effective user.
bool ReadOwner(int pid, uid_t& uid)
{
    struct stat info {};
    if (stat(("/proc/" + std::to_string(pid)).c_str(), &info) != 0)
        return false;
    uid = info.st_uid;
    return true;
}

bool ReadRecord(int pid, ProcessRecord& record)
{
    return ReadOwner(pid, record.uid) && ReadStat(pid, record);
}

}  // namespace

std::vector<ProcessRecord> ReadProcessTable(bool currentUserOnly)
{
    std::vector<ProcessRecord> table;
    DIR* folder = opendir("/proc");
    if (!folder)
        return table;
    const uid_t user = getuid();
    while (const dirent* entry = readdir(folder)) {
        ProcessRecord record;
        const int pid = ParsePid(entry->d_name);
        if (pid == 0 || !ReadRecord(pid, record))
            continue;
        if (!currentUserOnly || record.uid == user)
            table.push_back(record);
    }
    closedir(folder);
    return table;
}

std::string ReadExecutablePath(int pid)
{
    std::string path(PATH_MAX, '\0');
    const ssize_t length = readlink(ProcFile(pid, "exe").c_str(), &path[0], path.size());
    if (length <= 0 || static_cast<size_t>(length) >= path.size())
        return std::string();
    path.resize(static_cast<size_t>(length));
    const std::string deleted = " (deleted)";  // the kernel marks a replaced executable so
    if (path.size() > deleted.size()
        && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
        path.resize(path.size() - deleted.size());
    return path;
}

// /proc/<tid> also answers for thread ids; only a thread-group leader is a process.
bool ProcessExists(int pid)
{
    if (pid < 1)
        return false;
    std::ifstream in(ProcFile(pid, "status"));
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, 5, "Tgid:") == 0)
            return std::atoi(line.c_str() + 5) == pid;
    return false;
}

}  // namespace PLinux
