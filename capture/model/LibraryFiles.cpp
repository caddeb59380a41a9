/*
 * Builds the file list and the texts shown for a folder of recordings. ListRecordedFiles fills
 * each entry through FormatLibraryDate and FormatKilobytes, and FreeSpaceText uses the same size
 * format. Dates are written and read with one format string in the C locale, so a date survives
 * the round trip to the minute.
 */
#include "capture/model/LibraryFiles.h"

#include "capture/model/CaptureConfig.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <locale.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace {

constexpr const char* kDateFormat = "%b %d, %Y %H:%M";

// The C locale, made once: month names must not follow the user's language.
locale_t CLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

bool EndsWithNoCase(const std::string& name, const char* ext)
{
    const size_t n = std::strlen(ext);
    return name.size() >= n && strcasecmp(name.c_str() + name.size() - n, ext) == 0;
}

}  // namespace

std::string PadThreeDigits(int64_t n)
{
    char text[32];
    if (n < 0 || n >= 1000)
        return std::string();
    std::snprintf(text, sizeof text, "%03" PRId64, n);
    return text;
}

std::string FormatKilobytes(int64_t bytes)
{
    char text[64];
    if (bytes < 1024)
        return "0 KB";
    // Rounds up: 1025 bytes give (1025 + 1023) / 1024 = 2 KB, while anything under 1024 has
    // already become 0.
    if (bytes < 1048576) {
        std::snprintf(text, sizeof text, "%" PRId64 " KB", (bytes + 1023) / 1024);
        return text;
    }
    // Rounding by the remainder avoids adding 512 first, which could overflow near INT64_MAX, a
    // value FreeSpaceText can pass. 1049088 bytes are 1024 KB and 512 over, so k is 1025.
    const int64_t k = bytes / 1024 + (bytes % 1024 >= 512 ? 1 : 0);
    // The byte count picks the form, not k: one byte below 1 GiB rounds to k = 1048576 and prints
    // "1048,576 KB".
    if (bytes < 1073741824) {
        std::snprintf(text, sizeof text, "%" PRId64 ",%s KB", k / 1000, PadThreeDigits(k % 1000).c_str());
        return text;
    }
    // 1572864000 bytes give k = 1536000, split into 1, 536 and 0; padding turns the last into
    // "000".
    std::snprintf(text, sizeof text, "%" PRId64 ",%s,%s KB", k / 1000000,
                  PadThreeDigits((k / 1000) % 1000).c_str(), PadThreeDigits(k % 1000).c_str());
    return text;
}

std::string FormatLibraryDate(time_t t)
{
    struct tm local { };
    if (!localtime_r(&t, &local))
        return std::string();
    char text[128];
    const size_t n = strftime_l(text, sizeof text, kDateFormat, &local, CLocale());
    return n ? std::string(text, n) : std::string();
}

bool ParseLibraryDate(const std::string& text, time_t& t)
{
    // strptime follows LC_TIME; this thread reads English month names for the moment.
    const locale_t previous = uselocale(CLocale());
    struct tm local { };
    const char* end = strptime(text.c_str(), kDateFormat, &local);
    uselocale(previous);
    // Text left over after the minutes makes the whole date invalid.
    if (!end || *end != '\0')
        return false;
    // The text does not say whether daylight saving applied; -1 has mktime work it out for that
    // date.
    local.tm_isdst = -1;
    t = mktime(&local);
    return true;
}

std::vector<LibraryFile> ListRecordedFiles(const std::string& folder)
{
    std::vector<LibraryFile> avi, dvt;
    if (folder.empty() || folder[0] != '/')
        return {};
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return {};
    std::string base = folder;
    if (base.back() != '/')
        base += '/';
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        const bool isAvi = EndsWithNoCase(name, ".avi");
        if (!isAvi && !EndsWithNoCase(name, ".dvt"))
            continue;
        struct stat st { };
        // stat follows links, so a link to a recording is listed, while a dangling one or a file
        // just removed is left out.
        if (::stat((base + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        LibraryFile file;
        file.name = name;
        file.dateText = FormatLibraryDate(st.st_mtim.tv_sec);
        file.size = static_cast<int64_t>(st.st_size);
        file.sizeText = FormatKilobytes(file.size);
        (isAvi ? avi : dvt).push_back(std::move(file));
    }
    closedir(dir);
    // Names compare byte by byte, so "B.avi" comes before "a.avi".
    auto byName = [](const LibraryFile& a, const LibraryFile& b) { return a.name < b.name; };
    std::sort(avi.begin(), avi.end(), byName);
    std::sort(dvt.begin(), dvt.end(), byName);
    avi.insert(avi.end(), std::make_move_iterator(dvt.begin()), std::make_move_iterator(dvt.end()));
    return avi;
}

std::string FreeSpaceText(const std::string& folder)
{
    struct statvfs vfs { };
    if (folder.empty() || ::statvfs(folder.c_str(), &vfs) != 0)
        return std::string();
    // The volume's total free bytes, as the library always showed them (not what a user may use).
    const uint64_t bytes = static_cast<uint64_t>(vfs.f_bfree) * vfs.f_frsize;
    // An unclamped larger value would turn negative and show as "0 KB".
    const int64_t shown = bytes > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(bytes);
    return FormatKilobytes(shown) + " free";
}

std::string NormalizeFolderText(const std::string& folder)
{
    if (IsAllBlanks(folder) || folder.back() == '/')
        return folder;
    return folder + '/';
}

bool IsSameFolder(const std::string& a, const std::string& b)
{
    if (IsAllBlanks(a) || IsAllBlanks(b))
        return false;
    char* ra = realpath(a.c_str(), nullptr);
    char* rb = realpath(b.c_str(), nullptr);
    // realpath gives null for a path that does not exist, so two missing folders are not the same
    // even when their texts are equal.
    const bool same = ra && rb && std::strcmp(ra, rb) == 0;
    std::free(ra);
    std::free(rb);
    return same;
}
