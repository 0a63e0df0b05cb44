#pragma once

#include "testing/ChildProcess.h"

#include <string>

namespace travok::testing {

// The user a test becomes to meet what an ordinary user meets (folders it may not read): nobody.
inline constexpr unsigned kUnprivilegedId = 65534;

// Runs the body in a child process as the unprivileged user (uid and gid 65534, no other groups) when
// the test runs as root, else as the test's own user, which is unprivileged already. Returns the
// body's exit code, -1 when it did not end normally; what the body reports is in outReport.
int RunAsUnprivilegedUser(const ChildProcess::Body& inBody, std::string* outReport = nullptr);

// Makes the calling process the unprivileged user (uid and gid 65534, no other groups) when it runs
// as root; false when that failed. For a forked child: the whole process changes.
bool BecomeUnprivilegedUser();

// While it lives, the sockets the calling thread makes belong to the unprivileged user (when the test
// runs as root): the kernel takes a new socket's owner from the thread's file-system user id, which
// this changes for the calling thread alone. So a test reaches a server as that user without a process
// of its own. The thread's file accesses are that user's meanwhile too, and the process is not dumpable
// meanwhile (the kernel's doing); the last one's end makes it as dumpable as before.
class UnprivilegedUserSockets {
public:
    UnprivilegedUserSockets();
    ~UnprivilegedUserSockets();
    UnprivilegedUserSockets(const UnprivilegedUserSockets&) = delete;
    UnprivilegedUserSockets& operator=(const UnprivilegedUserSockets&) = delete;

private:
    bool mChanged = false;
};

// Gives the folder to the unprivileged user (when the test runs as root) and lets it reach the folder
// through the folders above, so that the body can work in it.
void HandOverToUnprivilegedUser(const std::string& inFolder);

}  // namespace travok::testing
