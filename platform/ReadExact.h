#pragma once
// Reading exactly n bytes at an offset (pread, short reads and EINTR retried). The helper sits
// in video/io/ so the AVI reader shares it; this is the name the other layers include it by.

#include "video/io/ReadExact.h"
