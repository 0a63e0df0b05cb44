#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace travok::testing {

// The steps the test file systems share: private mount namespaces, loop devices and programs that
// mount.

// For a step that may be denied: true when it was done; false with outDenied saying why when the
// process may not mount (EPERM, EACCES: no CAP_SYS_ADMIN); any other failure throws
// std::runtime_error naming inWhat.
bool MountStep(bool inDone, const std::string& inWhat, std::string& outDenied);

// Runs inMount and then inWork on a thread of its own in a private mount namespace (mounts made there
// reach no other namespace, and end with it); skips the running test when inMount says that
// mounting is denied. What either throws is thrown again.
void RunInPrivateMounts(const std::function<bool(std::string&)>& inMount,
                        const std::function<void()>& inWork);

// Attaches the image to a free loop device, which lets go of it once nothing holds the device any more
// (the descriptor, which the caller closes, then a mount). The device's path in outDevice and its
// descriptor; -1 with outDenied saying why when this process may not use loop devices.
int AttachLoopDevice(const std::string& inImage, std::string& outDevice, std::string& outDenied);

// Starts the program (its arguments after it) with its output thrown away, from the calling thread (in
// its mount namespace), and answers its process id; throws std::runtime_error when it cannot start.
pid_t StartQuietly(const std::vector<std::string>& inCommand);
// The same, and waits for the program's end: its exit code (-1 when it did not exit normally).
int RunQuietly(const std::vector<std::string>& inCommand);

}  // namespace travok::testing
