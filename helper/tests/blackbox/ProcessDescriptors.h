#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace helpertest {

// The open descriptors of a process (/proc/<pid>/fd), ascending.
std::vector<int> OpenDescriptors(pid_t pid);

// The descriptors above 2 of a process that a program it starts would inherit (no close-on-exec
// flag in /proc/<pid>/fdinfo), each as "<number> -> <what it refers to>".
std::vector<std::string> InheritableDescriptors(pid_t pid);

}  // namespace helpertest
