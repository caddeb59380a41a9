#pragma once
// Pieces every export shares: the check that an output is not the file being read, and a
// buffered writer over the atomic replacement, so a failed export leaves the old file whole.

#include "platform/AtomicFile.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What every export says when a write fails after its file was opened, before the file's name
// and the reason.
inline constexpr const char* kExportWriteError = "Error writing file!";

// True when both paths name one existing file (through links and other spellings too).
bool IsSameFile(const std::string& a, const std::string& b);

// Collects the bytes in a buffer and writes them through an atomic file; the first failure
// sticks, and Commit renames the file over the target only when everything was written.
class ExportWriter {
public:
    [[nodiscard]] bool Open(const std::string& path);
    void Write(const void* data, size_t size);
    void Write(std::string_view text) { Write(text.data(), text.size()); }
    void PutI32(int32_t v);
    void PutI16(int16_t v);
    void PutF64(double v);
    void Zeros(size_t n);
    // Overwrites bytes already written (a header whose counts are known only at the end).
    void WriteAt(int64_t position, const void* data, size_t size);
    // Bytes written so far.
    int64_t Position() const { return m_position; }
    bool Failed() const { return m_failed; }
    // errno of the file's last failure, 0 when there was none or it is not known.
    int ErrorNumber() const { return m_error ? m_error : m_file.ErrorNumber(); }
    // Writes what is left and replaces the target; false (nothing replaced) after any failure.
    [[nodiscard]] bool Commit();
    void Abandon();
    // Why a write or the Commit failed, for a message after the file's name.
    std::string FailureReason() const;

private:
    void Flush();
    void Fail(int error);

    platform::AtomicFile m_file;
    platform::AtomicFileStatus m_status = platform::AtomicFileStatus::Ok;
    int m_error = 0;
    std::vector<uint8_t> m_buffer;
    int64_t m_position = 0;
    bool m_failed = false;
};
