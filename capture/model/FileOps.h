#pragma once
// Copy, move and delete of recorded files with plain file-system calls: the video library's one
// way to touch files. Questions and errors go through the message sink, progress to the
// caller's callback (the library shows it in a progress dialog).
//
// - Nothing is ever overwritten without a "yes": an existing destination is asked about, and a
//   "no" skips that file. A destination that is the source itself is refused.
// - A copy is written beside its destination under a temporary name and renamed into place when
//   complete, so a failed or cancelled copy leaves no half file and the old one whole.
// - A move renames; across devices it copies and removes the source once the copy is in place.
// - Deletes are permanent.
// Sizes and positions are 64-bit.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum class FileOpKind { Move = 1, Copy = 2, Delete = 3 };

// The progress dialog's title of each kind: "Moving files...", "Copying files...", "Deleting files...".
const char* FileOpTitle(FileOpKind kind);

struct FileOpProgress {
    std::string title;  // FileOpTitle of the kind
    std::string file;  // the file at work (its source path)
    int64_t doneBytes = 0, totalBytes = 0;  // over all files (deletes count one byte a file)
};

// False cancels the operation (the file at work is left as it was).
using FileOpProgressFn = std::function<bool(const FileOpProgress&)>;

struct FileOpResult {
    int done = 0;  // files copied, moved or deleted
    int skipped = 0;  // refused, answered "no", or failed
    bool cancelled = false;  // the user said no to the whole operation or cancelled the progress
};

// What an operation will do once every question has been answered: the files to act on, in
// order, and what the questions already settled (files refused or answered "no", or a "no" to
// the whole operation).
struct FileOpPlan {
    FileOpKind kind = FileOpKind::Delete;
    std::vector<std::string> sources, destinations;  // destinations: Move and Copy only
    std::vector<bool> replace;  // per file: the user agreed to replace its existing destination
    FileOpResult result;
};

// Asks every question of an operation over the sources (full paths; for Move and Copy each with
// the destination path at the same index) before anything is touched: with confirm set, whether
// to delete; for each existing destination, whether to replace it. Refusals (a missing source,
// a destination that is the source itself or a folder) are shown here too. A caller shows no
// progress window before this returns: a window-modal progress over a question blocks both.
FileOpPlan PlanFileOperation(FileOpKind kind, const std::vector<std::string>& sources,
                             const std::vector<std::string>& destinations, bool confirm);

// Does what the plan holds, with progress. Failures go on with the next file; each is shown
// through the message sink, or, when `errors` is given, collected there so that the caller can
// show them once its progress window is gone. The result includes the plan's.
FileOpResult RunFileOperation(const FileOpPlan& plan, const FileOpProgressFn& progress = {},
                              std::vector<std::string>* errors = nullptr);

// Both steps at once, failures shown as they come.
FileOpResult RunFileOperation(FileOpKind kind, const std::vector<std::string>& sources,
                              const std::vector<std::string>& destinations, bool confirm,
                              const FileOpProgressFn& progress = {});

// Whether two paths name the same file (or would: the same folder and name when neither exists).
bool IsSameFile(const std::string& a, const std::string& b);
