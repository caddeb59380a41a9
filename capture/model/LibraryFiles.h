#pragma once
// What the video library shows of a folder: its recordings (.avi and .dvt, matched without case,
// since the filter writes ".AVI") with their dates and size texts, the free space of the folder's
// volume, and the folder texts themselves (prefixes that end in "/").
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

// Three digits with leading zeros for 0..999; "" for anything else.
std::string PadThreeDigits(int64_t n);
// "0 KB", "17 KB", "1,024 KB", "1023,999 KB", "1,536,000 KB": kilobytes rounded up below 1 MiB,
// to the nearest above; one separator below 1 GiB, two from there on.
std::string FormatKilobytes(int64_t bytes);

// "%b %d, %Y %H:%M" in local time with English month names whatever the user's locale, so the
// list can read it back; "" when the time cannot be converted.
std::string FormatLibraryDate(time_t t);
// Reads a text written by FormatLibraryDate (local time); false when it is not one.
bool ParseLibraryDate(const std::string& text, time_t& t);

struct LibraryFile {
    std::string name;  // without folder
    std::string dateText;  // FormatLibraryDate of the last write
    int64_t size = 0;
    std::string sizeText;  // FormatKilobytes of the size
};

// The regular files of the folder whose names end in ".avi", then those ending in ".dvt" (each
// group in name order). The folder must be absolute; nothing when it cannot be read.
std::vector<LibraryFile> ListRecordedFiles(const std::string& folder);

// The volume's free bytes as "<FormatKilobytes> free"; "" when the folder's volume cannot be read.
std::string FreeSpaceText(const std::string& folder);

// A folder text as a path prefix: "/" appended to a text that has something besides blanks and
// does not end in one; anything else unchanged. Every folder the program keeps goes through it.
std::string NormalizeFolderText(const std::string& folder);

// True when both texts name the same existing folder (symbolic links, "." and "..", repeated
// and trailing separators resolved).
bool IsSameFolder(const std::string& a, const std::string& b);
