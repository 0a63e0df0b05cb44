#include "FileTestSupport.h"

#include <sys/wait.h>
#include <unistd.h>

namespace filetest {

ChildHolding::ChildHolding(const Body& inBody)
{
    int ready[2];
    int release[2];
    if (pipe(ready) != 0 || pipe(release) != 0)
        return;
    mChild = fork();
    if (mChild == 0) {
        close(ready[0]);
        close(release[1]);
        auto readyAndWait = [&] {
            const char yes = '1';
            (void)!write(ready[1], &yes, 1);
            char ignored;
            (void)!read(release[0], &ignored, 1);  // returns when the parent closes its end
        };
        try {
            inBody(readyAndWait);
        } catch (...) {
        }
        _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    mRelease = release[1];
    char answer = 0;
    mHolding = mChild > 0 && read(ready[0], &answer, 1) == 1 && answer == '1';
    close(ready[0]);
}

ChildHolding::~ChildHolding()
{
    if (mRelease >= 0)
        close(mRelease);
    if (mChild > 0) {
        int status = 0;
        waitpid(mChild, &status, 0);
    }
}

int RunInChild(const std::function<int()>& inBody)
{
    const pid_t child = fork();
    if (child == 0) {
        int code = 100;
        try {
            code = inBody();
        } catch (...) {
            code = 101;
        }
        _exit(code);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace filetest
