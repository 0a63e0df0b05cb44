#pragma once

// A process in a PID namespace of its own sees none of the processes of this one (kill(pid, 0) answers
// ESRCH for each), as a program in a container that shares the user's folders does.

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace travok::testing {

// The exit code that RunInOtherPidNamespace answers when this process may not make a PID namespace
// (it needs CAP_SYS_ADMIN).
inline constexpr int kNoPidNamespace = 125;

// Runs the body in a forked process of a new PID namespace and answers its exit code (-1 when it did not
// exit normally), or kNoPidNamespace. Only where no other child process runs meanwhile that the caller
// waits for.
inline int RunInOtherPidNamespace(const std::function<int()>& inBody)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        // The namespace is the one of the children this process makes from now on.
        if (::unshare(CLONE_NEWPID) != 0)
            ::_exit(kNoPidNamespace);
        const pid_t inner = ::fork();
        if (inner == 0)
            ::_exit(inBody());
        int status = 0;
        if (inner < 0 || ::waitpid(inner, &status, 0) != inner || !WIFEXITED(status))
            ::_exit(255);
        ::_exit(WEXITSTATUS(status));
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    const int code = WEXITSTATUS(status);
    return code == 255 ? -1 : code;
}

}  // namespace travok::testing
