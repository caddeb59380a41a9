/*
 * Gives a fuzz process one folder of its own and plain file helpers for use in it. The first
 * ProcessFolder call makes the folder and registers its removal at exit; InputFile goes through
 * that call, so the folder appears when it is first needed. WriteBytes reports failure to its
 * caller, while InputFile ends the run through Fail.
 */
#include "fuzz/FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace fuzzsupport {

namespace {

std::string& FolderPath()
{
    static std::string path;
    return path;
}

void RemoveFolder()
{
    std::error_code ec;
    if (!FolderPath().empty())
        std::filesystem::remove_all(FolderPath(), ec);
}

std::string MakeFolder()
{
    std::string base;
    struct stat st { };
    if (::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && ::access("/dev/shm", W_OK) == 0)
        base = "/dev/shm";
    else if (const char* t = std::getenv("TMPDIR"); t && *t)
        base = t;
    else
        base = "/tmp";
    std::string pattern = base + "/vidarra-fuzz-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    FolderPath() = pattern + "/";
    // Registered after FolderPath's string is built: exit undoes things in reverse order, so
    // RemoveFolder still finds the string alive.
    std::atexit(RemoveFolder);
    return FolderPath();
}

}  // namespace

const std::string& ProcessFolder()
{
    static const std::string folder = MakeFolder();
    return folder;
}

bool WriteBytes(const std::string& path, const uint8_t* data, size_t size)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    // An empty input skips fwrite, as data may then be null. The fclose result counts too, since
    // buffered bytes may reach the file only there.
    const bool ok = (size == 0 || std::fwrite(data, 1, size, f) == size);
    return std::fclose(f) == 0 && ok;
}

bool WriteBytes(const std::string& path, const std::string& bytes)
{
    return WriteBytes(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::string ReadBytes(const std::string& path)
{
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string InputFile(const char* name, const uint8_t* data, size_t size)
{
    std::string path = ProcessFolder() + name;
    if (!WriteBytes(path, data, size))
        Fail("the input cannot be written", __FILE__, __LINE__);
    return path;
}

void Fail(const char* what, const char* file, int line)
{
    std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", what, file, line);
    std::fflush(stderr);
    std::abort();
}

}  // namespace fuzzsupport
