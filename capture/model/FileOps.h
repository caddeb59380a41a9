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

// Runs one operation over the sources (full paths; for Move and Copy each with the destination
// path at the same index). With confirm set the user is asked before a delete. Failures show a
// message and go on with the next file.
FileOpResult RunFileOperation(FileOpKind kind, const std::vector<std::string>& sources,
                              const std::vector<std::string>& destinations, bool confirm,
                              const FileOpProgressFn& progress = {});

// Whether two paths name the same file (or would: the same folder and name when neither exists).
bool IsSameFile(const std::string& a, const std::string& b);
