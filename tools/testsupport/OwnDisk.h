#pragma once
// A small disk of a test's own: body runs in a child process with a mount namespace of its own
// (so nothing outside sees the disk) and a tmpfs of the size given ("1m", "16m") mounted at
// mountPoint. The body's result is the child's exit status; kNotPermitted where there is no
// right to mount, -1 when the child could not run or did not end normally.
#include <functional>
#include <string>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

inline constexpr int kNotPermitted = 77;

inline int WithOwnDisk(const std::string& mountPoint, const std::string& size, const std::function<int()>& body)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        const std::string options = "size=" + size;
        if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, options.c_str()) != 0)
            ::_exit(kNotPermitted);
        ::_exit(body());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

}  // namespace testsupport
