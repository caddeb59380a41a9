#pragma once
// A file opened for reading records: its descriptor, size and times, and the
// readable source over it. Reads go through pread into one reusable buffer,
// so a file that another process shortens yields a failed read, never a
// signal, and no view is ever larger than what was asked for. The window over
// it (MappedView) keeps the mapping rules: fixed 64 KiB granules, the window
// size rounded up to them, and views that move forward only. A memory map
// would raise SIGBUS when another process truncates the file.

#include "platform/ReadableSource.h"

#include <cstdint>
#include <string>
#include <vector>

class FileWrapper {
public:
    FileWrapper() = default;
    virtual ~FileWrapper();
    FileWrapper(const FileWrapper&) = delete;
    FileWrapper& operator=(const FileWrapper&) = delete;

    // Opens an existing regular file. False with ErrorText() set on failure.
    [[nodiscard]] bool Open(const std::string& path, bool readOnly = true);
    // True when something was closed.
    bool Close();

    bool IsOpen() const { return m_fd >= 0; }
    int Descriptor() const { return m_fd; }
    bool IsReadOnly() const { return m_readOnly; }
    uint64_t FileSize() const { return m_size; }
    // Nanoseconds since 1970; creation time is 0 where the file system does not keep it.
    int64_t CreationTime() const { return m_creationTime; }
    int64_t LastAccessTime() const { return m_accessTime; }
    int64_t LastWriteTime() const { return m_writeTime; }
    // "Can't open file: <path>" and the like; empty after a successful open.
    const std::string& ErrorText() const { return m_error; }

protected:
    std::string m_error;

private:
    int m_fd = -1;
    bool m_readOnly = true;
    uint64_t m_size = 0;
    int64_t m_creationTime = 0;
    int64_t m_accessTime = 0;
    int64_t m_writeTime = 0;
};

class FileMapping : public FileWrapper, public ReadableSource {
public:
    FileMapping() = default;
    ~FileMapping() override;

    // Opens the file; an empty file is refused ("File is empty: <path>").
    [[nodiscard]] bool Open(const std::string& path, bool readOnly = true);
    bool Close();

    uint64_t Size() const override { return FileSize(); }
    const uint8_t* Read(uint64_t offset, size_t length) override;

private:
    std::vector<uint8_t> m_buffer;
};
