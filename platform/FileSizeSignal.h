#pragma once
// A write past a file-size limit (ulimit -f on shared machines) raises SIGXFSZ, whose default
// kills the program with its unsaved work and a temporary file left behind. Ignored, the write
// fails with EFBIG ("File too large") instead and takes the road of a full disk: the earlier
// file kept, the reason told. Each program calls this first thing in main().
namespace platform {

void IgnoreFileSizeSignal();

}  // namespace platform
