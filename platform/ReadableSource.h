#pragma once
// The readable-source interface (ReadableSource, MemorySource) and the file-backed FileSource.
// They sit in video/io/, the one folder below every reader of outside bytes (video/ may see
// nothing else); this is the name the other layers include them by.

#include "video/io/FileSource.h"
#include "video/io/ReadableSource.h"
