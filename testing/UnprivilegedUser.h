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

// Gives the folder to the unprivileged user (when the test runs as root) and lets it reach the folder
// through the folders above, so that the body can work in it.
void HandOverToUnprivilegedUser(const std::string& inFolder);

}  // namespace travok::testing
