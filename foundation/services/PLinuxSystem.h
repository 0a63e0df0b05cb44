#pragma once

#include <string>

// Facts about the running Linux system and user, in standard types.
namespace PLinux {

struct OSVersion {
    int major = 0;
    int minor = 0;
    int patch = 0;
};

// The leading "major.minor.patch" numbers of a kernel release such as "6.1.0-13-amd64".
OSVersion ParseKernelRelease(const std::string& release);
OSVersion GetOSVersion();
std::string GetKernelVersionText();
std::string GetHostName();
bool GetUserName(std::string& out);
bool GetUserFullName(std::string& out);
// Raises the soft limit of open files to the hard limit; failures are ignored.
void RaiseOpenFileLimit();

}  // namespace PLinux
