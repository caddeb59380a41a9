/*
 * Finds programs in PATH and starts them detached through a double fork, with a pipe carrying any
 * exec failure back to the caller. OpenWithDesktop picks a desktop helper and hands it to
 * StartDetached, which resolves bare names through FindInPath. The grandchild calls
 * RestoreChildSignals before exec, and the parent waits for the middle child and then reads the
 * pipe.
 */
#include "platform/Process.h"

#include "platform/PathKinds.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

std::string FindInPath(const std::string& name)
{
    if (name.empty() || name.find('/') != std::string::npos)
        return {};
    const char* path = std::getenv("PATH");
    std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t pos = 0;
    while (pos <= dirs.size()) {
        size_t colon = dirs.find(':', pos);
        if (colon == std::string::npos)
            colon = dirs.size();
        std::string dir = dirs.substr(pos, colon - pos);
        pos = colon + 1;
        if (dir.empty() || dir[0] != '/')
            continue;  // never the working directory
        while (dir.size() > 1 && dir.back() == '/')
            dir.pop_back();
        // Emptied so that the candidate becomes "/name" and not "//name".
        if (dir == "/")
            dir.clear();
        std::string candidate = dir + "/" + name;
        // Folders usually carry the execute bit too, so access alone would accept one.
        if (IsRegularFile(candidate) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// Ignored signals and the signal mask survive exec, so without this the started program would
// inherit both.
void RestoreChildSignals()
{
    struct sigaction byDefault { };
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    ::sigaction(SIGPIPE, &byDefault, nullptr);
    ::sigaction(SIGXFSZ, &byDefault, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

bool OpenWithDesktop(const std::string& url)
{
    if (url.empty())
        return false;
    // A mail goes to the mail program where the desktop names one, as Qt's services do.
    if (url.rfind("mailto:", 0) == 0 && !FindInPath("xdg-email").empty())
        return StartDetached("xdg-email", {url});
    return StartDetached("xdg-open", {url});
}

bool StartDetached(const std::string& program, const std::vector<std::string>& args, int* execError,
                   const std::string& folder)
{
    // Set in advance for the two early returns below.
    if (execError)
        *execError = ENOENT;
    if (program.empty())
        return false;
    std::string path = program.find('/') == std::string::npos ? FindInPath(program) : program;
    if (path.empty())
        return false;
    if (execError)
        *execError = 0;

    // Everything the children use is prepared here: after fork only async-signal-safe calls.
    std::vector<char*> argv;
    // The program sees the name as the caller gave it, not the path found. The pointers borrow
    // from program and args, which outlive the exec attempt.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        if (execError)
            *execError = errno;
        return false;
    }

    // Double fork: the grandchild is adopted by init, so nobody has to reap it.
    pid_t child = ::fork();
    if (child < 0) {
        if (execError)
            *execError = errno;
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return false;
    }
    if (child == 0) {
        ::close(pipeFds[0]);
        ::setsid();
        // The middle child leads the new session and exits at once; the grandchild is no session
        // leader, so it cannot pick up a controlling terminal. _exit skips the parent's exit
        // handlers and buffered output, which the fork copied.
        pid_t grandchild = ::fork();
        if (grandchild != 0)
            ::_exit(grandchild < 0 ? 1 : 0);
        RestoreChildSignals();
        // The started program inherits no descriptors beyond stdin, stdout and stderr.
        ::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC);
        // The descriptors were only marked to close on exec, so the pipe can still report a
        // failure.
        int err = 0;
        // A relative path with a slash is resolved after the chdir: "./tool" with folder "/tmp"
        // runs "/tmp/tool".
        if (!folder.empty() && ::chdir(folder.c_str()) != 0)
            err = errno;
        else
            ::execv(path.c_str(), argv.data());
        if (err == 0)
            err = errno;
        ssize_t ignored = ::write(pipeFds[1], &err, sizeof err);
        (void)ignored;
        ::_exit(127);
    }

    ::close(pipeFds[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    bool forked = WIFEXITED(status) && WEXITSTATUS(status) == 0;

    // The pipe closes on a successful exec; an errno arrives when exec failed.
    int execErr = 0;
    // The parent's write end must already be closed, or this read would never see the end of the
    // pipe.
    ssize_t n;
    do {
        n = ::read(pipeFds[0], &execErr, sizeof execErr);
    } while (n < 0 && errno == EINTR);
    ::close(pipeFds[0]);
    // A whole errno is passed on; an empty pipe means success only if the second fork worked,
    // otherwise the result is ECHILD.
    if (execError)
        *execError = n == static_cast<ssize_t>(sizeof execErr) ? execErr : forked && n == 0 ? 0 : ECHILD;
    return forked && n == 0;
}

}  // namespace platform
