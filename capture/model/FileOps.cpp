#include "capture/model/FileOps.h"

#include "capture/model/MessageCodes.h"
#include "platform/AtomicFile.h"
#include "platform/MessageSink.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kCopyBlock = 1 << 20;

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

void ShowError(const std::string& text)
{
    platform::ShowMessage(kCaptureBoxTitle, text, platform::MsgIcon::Warning, platform::MsgButtons::Ok);
}

bool Ask(const std::string& text)
{
    return platform::ShowMessage(kCaptureBoxTitle, text, platform::MsgIcon::Question,
                                 platform::MsgButtons::YesNo) == platform::IDYES;
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

std::string NameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// realpath of the folder joined with the name, so a file that does not exist yet still compares.
std::string ResolvedPath(const std::string& path)
{
    char* folder = realpath(FolderOf(path).c_str(), nullptr);
    if (!folder)
        return path;
    std::string resolved = folder;
    std::free(folder);
    if (resolved.back() != '/')
        resolved += '/';
    return resolved + NameOf(path);
}

struct Operation {
    FileOpKind kind;
    const FileOpProgressFn& progress;
    FileOpProgress state;
    FileOpResult result;

    bool Report()
    {
        if (progress && !progress(state))
            result.cancelled = true;
        return !result.cancelled;
    }

    // Copies the bytes and the modification time into place; false on a failure (shown) or a
    // cancel, with the destination untouched either way.
    bool CopyFile(const std::string& from, const std::string& to)
    {
        const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st { };
        if (in < 0 || ::fstat(in, &st) != 0) {
            const int e = errno;
            if (in >= 0)
                ::close(in);
            ShowError("Cannot read " + Quoted(from) + ": " + std::strerror(e));
            return false;
        }
        platform::AtomicFile out;
        if (out.Open(to, static_cast<int>(st.st_mode & 07777)) != platform::AtomicFileStatus::Ok) {
            ::close(in);
            ShowError("Cannot write " + Quoted(to) + ": " + std::strerror(out.ErrorNumber()));
            return false;
        }
        std::vector<char> buffer(kCopyBlock);
        for (;;) {
            const ssize_t n = ::read(in, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                const int e = errno;
                ::close(in);
                ShowError("Cannot read " + Quoted(from) + ": " + std::strerror(e));
                return false;
            }
            if (n == 0)
                break;
            if (!out.Write(buffer.data(), static_cast<size_t>(n))) {
                ::close(in);
                ShowError("Cannot write " + Quoted(to) + ": " + std::strerror(out.ErrorNumber()));
                return false;
            }
            state.doneBytes += n;
            if (!Report()) {
                ::close(in);
                return false;  // the temporary file goes with `out`
            }
        }
        ::close(in);
        if (out.Commit() != platform::AtomicFileStatus::Ok) {
            ShowError("Cannot write " + Quoted(to) + ": " + std::strerror(out.ErrorNumber()));
            return false;
        }
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::utimensat(AT_FDCWD, to.c_str(), times, 0);
        return true;
    }

    // One file of a move or copy.
    void Transfer(const std::string& from, const std::string& to)
    {
        struct stat src { };
        if (::stat(from.c_str(), &src) != 0) {
            ShowError("Cannot find " + Quoted(from) + ".");
            ++result.skipped;
            return;
        }
        struct stat dst { };
        const bool exists = ::stat(to.c_str(), &dst) == 0;
        if (IsSameFile(from, to) || (exists && dst.st_dev == src.st_dev && dst.st_ino == src.st_ino)) {
            ShowError("Cannot " + std::string(kind == FileOpKind::Move ? "move " : "copy ") + Quoted(from) +
                      ": the source and the destination are the same file.");
            ++result.skipped;
            return;
        }
        if (exists) {
            if (S_ISDIR(dst.st_mode)) {
                ShowError("Cannot replace the folder " + Quoted(to) + ".");
                ++result.skipped;
                return;
            }
            if (!Ask("The destination already holds " + Quoted(NameOf(to)) +
                     ".\n\nDo you want to replace it with the file from " + Quoted(FolderOf(from)) + "?")) {
                ++result.skipped;
                state.doneBytes += src.st_size;
                return;
            }
        }
        if (kind == FileOpKind::Move) {
            if (::rename(from.c_str(), to.c_str()) == 0) {
                state.doneBytes += src.st_size;
                ++result.done;
                return;
            }
            if (errno != EXDEV) {
                ShowError("Cannot move " + Quoted(from) + ": " + std::strerror(errno));
                ++result.skipped;
                return;
            }
        }
        if (!CopyFile(from, to)) {
            ++result.skipped;
            return;
        }
        if (kind == FileOpKind::Move && ::unlink(from.c_str()) != 0) {
            ShowError("Copied " + Quoted(from) + " but cannot remove it: " + std::strerror(errno));
            ++result.skipped;
            return;
        }
        ++result.done;
    }
};

}  // namespace

const char* FileOpTitle(FileOpKind kind)
{
    switch (kind) {
    case FileOpKind::Move:
        return "Moving files...";
    case FileOpKind::Copy:
        return "Copying files...";
    default:
        return "Deleting files...";
    }
}

bool IsSameFile(const std::string& a, const std::string& b)
{
    struct stat sa {
    }, sb {};
    if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return ResolvedPath(a) == ResolvedPath(b);
}

FileOpResult RunFileOperation(FileOpKind kind, const std::vector<std::string>& sources,
                              const std::vector<std::string>& destinations, bool confirm,
                              const FileOpProgressFn& progress)
{
    Operation op {kind, progress, {}, {}};
    op.state.title = FileOpTitle(kind);
    if (sources.empty())
        return op.result;
    if (kind != FileOpKind::Delete && destinations.size() != sources.size()) {
        op.result.skipped = static_cast<int>(sources.size());
        return op.result;
    }
    if (kind == FileOpKind::Delete) {
        if (confirm) {
            const std::string question = sources.size() == 1
                ? "Do you want to delete " + Quoted(NameOf(sources[0])) + " permanently?"
                : "Do you want to delete these " + std::to_string(sources.size()) + " files permanently?";
            if (!Ask(question)) {
                op.result.cancelled = true;
                op.result.skipped = static_cast<int>(sources.size());
                return op.result;
            }
        }
        op.state.totalBytes = static_cast<int64_t>(sources.size());
        for (const std::string& path : sources) {
            op.state.file = path;
            if (!op.Report())
                break;
            struct stat st { };
            if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
                ShowError("Cannot delete the folder " + Quoted(path) + ".");
                ++op.result.skipped;
            } else if (::unlink(path.c_str()) != 0) {
                ShowError("Cannot delete " + Quoted(path) + ": " + std::strerror(errno));
                ++op.result.skipped;
            } else {
                ++op.result.done;
            }
            ++op.state.doneBytes;
        }
        if (progress && !op.result.cancelled)
            progress(op.state);
        return op.result;
    }
    for (const std::string& path : sources) {
        struct stat st { };
        if (::stat(path.c_str(), &st) == 0)
            op.state.totalBytes += st.st_size;
    }
    for (size_t i = 0; i < sources.size(); ++i) {
        op.state.file = sources[i];
        if (!op.Report())
            break;
        op.Transfer(sources[i], destinations[i]);
        if (op.result.cancelled)
            break;
    }
    if (progress && !op.result.cancelled)
        progress(op.state);
    return op.result;
}
