#pragma once

#include <sys/types.h>
#include <string>
#include <vector>

// The process table as /proc shows it.
namespace PLinux {

// The kernel keeps at most this many characters of a command name.
constexpr size_t kCommandNameLength = 15;

struct ProcessRecord {
    int pid = 0;
    int parentPid = 0;
    uid_t uid = 0;
    std::string command;
};

// Every process, or only those running as the caller's real user; processes that end
// while the table is read are left out.
std::vector<ProcessRecord> ReadProcessTable(bool currentUserOnly);

// The path of a process's executable; empty when it cannot be read.
std::string ReadExecutablePath(int pid);

// True when a process (not merely a thread) with that id exists.
bool ProcessExists(int pid);

}  // namespace PLinux
