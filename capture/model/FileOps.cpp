/*
 * Moves, copies and deletes files in two steps. Planning turns the caller's lists into the files
 * to act on, with refusals and answers already counted; running walks that list through one
 * Operation, which carries progress, counts and the cancel flag from file to file. The disk can
 * change between the steps, so a transfer checks its source and destination again before it acts.
 */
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

// "/v/a.avi" gives "/v", "/a.avi" gives "/" (the root keeps its slash) and a bare "a.avi" gives
// ".", so the result can be handed to realpath each time.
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
    // With a null buffer realpath allocates the result, freed below. It fails when the folder does
    // not exist; the path is then compared as written.
    char* folder = realpath(FolderOf(path).c_str(), nullptr);
    if (!folder)
        return path;
    std::string resolved = folder;
    std::free(folder);
    // Only the root comes back from realpath with a slash at its end.
    if (resolved.back() != '/')
        resolved += '/';
    return resolved + NameOf(path);
}

// Refusals found while planning: shown at once, before any progress exists.
bool RefuseTransfer(FileOpKind kind, const std::string& from, const std::string& to)
{
    struct stat src { };
    if (::stat(from.c_str(), &src) != 0) {
        ShowError("Cannot find " + Quoted(from) + ".");
        return true;
    }
    struct stat dst { };
    const bool exists = ::stat(to.c_str(), &dst) == 0;
    // Device and inode also match for hard and symbolic links, so a source reached under another
    // name is refused too.
    if (IsSameFile(from, to) || (exists && dst.st_dev == src.st_dev && dst.st_ino == src.st_ino)) {
        ShowError("Cannot " + std::string(kind == FileOpKind::Move ? "move " : "copy ") + Quoted(from) +
                  ": the source and the destination are the same file.");
        return true;
    }
    if (exists && S_ISDIR(dst.st_mode)) {
        ShowError("Cannot replace the folder " + Quoted(to) + ".");
        return true;
    }
    return false;
}

// State of one run. It is filled by position, so the order of the fields matters, and it refers to
// the caller's callback and error list, which must outlive it.
struct Operation {
    FileOpKind kind;
    const FileOpProgressFn& progress;
    std::vector<std::string>* errors;
    FileOpProgress state;
    FileOpResult result;

    // Once cancelled, this keeps returning false, as nothing here resets the flag. Without a
    // callback the run cannot be cancelled.
    bool Report()
    {
        if (progress && !progress(state))
            result.cancelled = true;
        return !result.cancelled;
    }

    void Error(const std::string& text)
    {
        if (errors)
            errors->push_back(text);
        else
            ShowError(text);
    }

    // Copies the bytes and the modification time into place; false on a failure (reported) or a
    // cancel, with the destination untouched either way.
    bool CopyFile(const std::string& from, const std::string& to)
    {
        // Read before the copy: the permission bits go to the new file, and the times are put on
        // it at the end.
        struct stat st { };
        if (::stat(from.c_str(), &st) != 0) {
            Error("Cannot read " + Quoted(from) + ": " + std::strerror(errno));
            return false;
        }
        int error = 0;
        switch (platform::CopyFileAtomically(from, to, static_cast<int>(st.st_mode & 07777), &error,
                                             [this](size_t bytes) {
                                                 // Each call adds its bytes to the running total and
                                                 // hands back Report's answer, so a cancel takes
                                                 // effect in the middle of a large file.
                                                 state.doneBytes += static_cast<int64_t>(bytes);
                                                 return Report();
                                             })) {
        case platform::CopyFileStatus::Ok:
            break;
        case platform::CopyFileStatus::CannotRead:
            Error("Cannot read " + Quoted(from) + ": " + std::strerror(error));
            return false;
        case platform::CopyFileStatus::CannotWrite:
            Error("Cannot write " + Quoted(to) + ": " + std::strerror(error));
            return false;
        // This is the user's cancel, not a fault, so no error is raised.
        case platform::CopyFileStatus::Stopped:
            return false;
        }
        // The library dates a recording by its modification time; without this a copy would show
        // the moment it was copied. A failure to set the times does not fail the copy.
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::utimensat(AT_FDCWD, to.c_str(), times, 0);
        return true;
    }

    // One file of a move or copy, as planned.
    void Transfer(const std::string& from, const std::string& to, bool replace)
    {
        // The size is needed after the rename, when the old path no longer exists.
        struct stat src { };
        if (::stat(from.c_str(), &src) != 0) {
            Error("Cannot find " + Quoted(from) + ".");
            ++result.skipped;
            return;
        }
        // A destination that appeared after the questions is not replaced without one.
        struct stat dst { };
        if (!replace && ::stat(to.c_str(), &dst) == 0) {
            Error("Cannot " + std::string(kind == FileOpKind::Move ? "move " : "copy ") + Quoted(from) +
                  ": the destination already holds " + Quoted(NameOf(to)) + ".");
            // The bytes of a refused file count as passed, or the progress would end short of its
            // total.
            state.doneBytes += src.st_size;
            ++result.skipped;
            return;
        }
        if (kind == FileOpKind::Move) {
            if (::rename(from.c_str(), to.c_str()) == 0) {
                // A rename passes no data through the copy callback, so the whole size is added at
                // once.
                state.doneBytes += src.st_size;
                ++result.done;
                return;
            }
            // EXDEV means the two paths are on different file systems, which rename cannot cross;
            // the move goes on as a copy below. Any other error ends this file.
            if (errno != EXDEV) {
                Error("Cannot move " + Quoted(from) + ": " + std::strerror(errno));
                ++result.skipped;
                return;
            }
        }
        // CopyFile has reported any failure itself. A copy stopped by a cancel also counts as
        // skipped.
        if (!CopyFile(from, to)) {
            ++result.skipped;
            return;
        }
        // The source goes only after the copy is in place. If it cannot be removed, both files
        // remain and the move counts as skipped, not done.
        if (kind == FileOpKind::Move && ::unlink(from.c_str()) != 0) {
            Error("Copied " + Quoted(from) + " but cannot remove it: " + std::strerror(errno));
            ++result.skipped;
            return;
        }
        ++result.done;
    }

    void Delete(const std::string& path)
    {
        if (::unlink(path.c_str()) != 0) {
            Error("Cannot delete " + Quoted(path) + ": " + std::strerror(errno));
            ++result.skipped;
        } else {
            ++result.done;
        }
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

// Two existing files are compared by device and inode. If either is missing, the resolved folder
// plus the name decides: with "/v" present, "/v/a.avi" and "/v/./a.avi" are the same even before
// the file is made.
bool IsSameFile(const std::string& a, const std::string& b)
{
    struct stat sa {
    }, sb {};
    if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return ResolvedPath(a) == ResolvedPath(b);
}

FileOpPlan PlanFileOperation(FileOpKind kind, const std::vector<std::string>& sources,
                             const std::vector<std::string>& destinations, bool confirm)
{
    FileOpPlan plan;
    plan.kind = kind;
    if (sources.empty())
        return plan;
    // Files pair up by index, so lists of unequal length cannot be matched: nothing is done, no
    // message is shown and every source counts as skipped.
    if (kind != FileOpKind::Delete && destinations.size() != sources.size()) {
        plan.result.skipped = static_cast<int>(sources.size());
        return plan;
    }
    if (kind == FileOpKind::Delete) {
        if (confirm) {
            const std::string question = sources.size() == 1
                ? "Do you want to delete " + Quoted(NameOf(sources[0])) + " permanently?"
                : "Do you want to delete these " + std::to_string(sources.size()) + " files permanently?";
            if (!Ask(question)) {
                plan.result.cancelled = true;
                plan.result.skipped = static_cast<int>(sources.size());
                return plan;
            }
        }
        for (const std::string& path : sources) {
            struct stat st { };
            // lstat looks at a link itself, so a link to a folder passes, and unlink later removes
            // just the link. A missing path passes too; its error comes from the run.
            if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
                ShowError("Cannot delete the folder " + Quoted(path) + ".");
                ++plan.result.skipped;
                continue;
            }
            plan.sources.push_back(path);
            plan.replace.push_back(false);
        }
        return plan;
    }
    // Many files bring many questions: "to all" answers the rest, Cancel stops before anything
    // is touched.
    const platform::MsgButtons buttons =
        sources.size() > 1 ? platform::MsgButtons::YesNoAllCancel : platform::MsgButtons::YesNoCancel;
    // Zero stands for "no answer for all yet".
    int toAll = 0;
    for (size_t i = 0; i < sources.size(); ++i) {
        const std::string& from = sources[i];
        const std::string& to = destinations[i];
        if (RefuseTransfer(kind, from, to)) {
            ++plan.result.skipped;
            continue;
        }
        struct stat dst { };
        const bool exists = ::stat(to.c_str(), &dst) == 0;
        // A free destination needs no question. An existing one takes the standing answer, and is
        // asked about while that is still 0. With three existing destinations and "no to all" at
        // the second, the third is skipped unasked.
        int answer = exists ? toAll : platform::IDYES;
        if (!answer) {
            answer = platform::ShowMessage(kCaptureBoxTitle,
                                           "The destination already holds " + Quoted(NameOf(to)) +
                                               ".\n\nDo you want to replace it with the file from " +
                                               Quoted(FolderOf(from)) + "?",
                                           platform::MsgIcon::Question, buttons);
            if (answer == platform::IDYESTOALL || answer == platform::IDNOTOALL)
                toAll = answer;
        }
        if (answer == platform::IDCANCEL) {
            plan.result.cancelled = true;
            // Set, not added to, since some files may already be counted: with five sources, one
            // refused and Cancel at the third, skipped is 5, not 6.
            plan.result.skipped = static_cast<int>(sources.size());
            plan.sources.clear();
            plan.destinations.clear();
            plan.replace.clear();
            return plan;
        }
        // Any reply that is not a plain yes keeps the existing file.
        if (answer != platform::IDYES && answer != platform::IDYESTOALL) {
            ++plan.result.skipped;
            continue;
        }
        plan.sources.push_back(from);
        plan.destinations.push_back(to);
        // False records that the path was free. Two sources with the same free destination are
        // both planned without a question; the run then places the first and refuses the second.
        plan.replace.push_back(exists);
    }
    return plan;
}

FileOpResult RunFileOperation(const FileOpPlan& plan, const FileOpProgressFn& progress,
                              std::vector<std::string>* errors)
{
    // Starting from the plan's result makes the run's counts add to those of planning.
    Operation op {plan.kind, progress, errors, {}, plan.result};
    op.state.title = FileOpTitle(plan.kind);
    if (plan.sources.empty() || plan.result.cancelled)
        return op.result;
    const bool deleting = plan.kind == FileOpKind::Delete;
    if (deleting) {
        op.state.totalBytes = static_cast<int64_t>(plan.sources.size());
    } else {
        for (const std::string& path : plan.sources) {
            struct stat st { };
            // A source gone by now adds nothing here, and Transfer adds nothing to doneBytes for
            // it, so the two stay in step.
            if (::stat(path.c_str(), &st) == 0)
                op.state.totalBytes += st.st_size;
        }
    }
    for (size_t i = 0; i < plan.sources.size(); ++i) {
        op.state.file = plan.sources[i];
        // Shows the file's name and lets a cancel stop the run before this file is touched.
        if (!op.Report())
            break;
        if (deleting) {
            op.Delete(plan.sources[i]);
            ++op.state.doneBytes;
        } else {
            // A replace list shorter than the sources reads as false, so a missing entry never
            // permits an overwrite.
            op.Transfer(plan.sources[i], plan.destinations[i], i < plan.replace.size() && plan.replace[i]);
        }
        // Catches a cancel from inside a copy. Files not reached are left out of skipped, unlike a
        // cancel while planning.
        if (op.result.cancelled)
            break;
    }
    // Shows the final totals, since the last rename or delete is followed by no Report. The answer
    // is ignored: there is nothing left to cancel.
    if (progress && !op.result.cancelled)
        progress(op.state);
    return op.result;
}

FileOpResult RunFileOperation(FileOpKind kind, const std::vector<std::string>& sources,
                              const std::vector<std::string>& destinations, bool confirm,
                              const FileOpProgressFn& progress)
{
    return RunFileOperation(PlanFileOperation(kind, sources, destinations, confirm), progress);
}
