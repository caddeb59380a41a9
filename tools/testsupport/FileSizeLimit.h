#pragma once
// Makes the writes of this process fail past a file size, as a full disk makes them fail: a write
// that crosses the limit is cut short and the next one fails (EFBIG instead of ENOSPC). The
// signal such a write raises is ignored while the limit holds; both come back at the end.
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace testsupport {

class FileSizeLimit {
public:
    explicit FileSizeLimit(int64_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = static_cast<rlim_t>(bytes);
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old {};
    void (*m_oldHandler)(int) = nullptr;
};

// A program run to its end under a file-size limit, with the signal such a write raises at its
// default (as a shell leaves it): its wait status (-1 when it could not be run) and what it wrote
// to its standard error, kept in errFile.
struct LimitedRun {
    int status = -1;
    std::string errors;
};

inline LimitedRun RunUnderFileSizeLimit(const std::vector<std::string>& argv, int64_t bytes,
                                        const std::string& errFile)
{
    std::vector<std::string> args = argv;
    std::vector<char*> pointers;
    for (std::string& a : args)
        pointers.push_back(a.data());
    pointers.push_back(nullptr);
    LimitedRun run;
    const pid_t pid = ::fork();
    if (pid < 0)
        return run;
    if (pid == 0) {
        struct sigaction byDefault { };
        byDefault.sa_handler = SIG_DFL;
        ::sigaction(SIGXFSZ, &byDefault, nullptr);
        const int fd = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || ::dup2(fd, 2) < 0)
            ::_exit(120);
        rlimit limit {};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = static_cast<rlim_t>(bytes);
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(121);
        ::execve(pointers[0], pointers.data(), environ);
        ::_exit(122);
    }
    if (::waitpid(pid, &run.status, 0) != pid)
        run.status = -1;
    std::ifstream in(errFile, std::ios::binary);
    run.errors.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return run;
}

}  // namespace testsupport
