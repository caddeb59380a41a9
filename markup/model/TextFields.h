#pragma once
// Text helpers shared by the data-file loaders and their messages.

#include <cstddef>
#include <cstdint>
#include <string>

// printf-style formatting into a string (the process formats numbers in the C locale).
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// True when the n bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool IsValidUtf8(const uint8_t* p, size_t n);

// A fixed-size text field of a file that may come from Windows: the bytes up to the first NUL
// inside the field, as UTF-8 when they are valid UTF-8, else read as Latin-1.
std::string DecodeTextField(const uint8_t* bytes, size_t size);

// A message about a file that could not be used: the text, then on a line of its own the file
// and the reason ("<path>: <reason>"); either part left out when empty (the path when the text
// names the file already).
std::string WithFileReason(const std::string& text, const std::string& path, const std::string& reason);
// The system's text for an errno value; empty for 0.
std::string SystemReason(int errorNumber);
// Why path cannot be read as a file ("It is a folder, not a file.", "Permission denied", ...);
// empty when it is a regular file that opens for reading. Never blocks on a FIFO or device.
std::string UnreadableReason(const std::string& path);
