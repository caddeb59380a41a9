#pragma once
// What the acquisition server and its clients agree on: the registry values that name the
// server, the shared-memory names and sizes, and the socket that carries a command block and
// its answer (one message per connection: uint32 LE byte count, the block, then an int32 LE
// answer from the server). Plain POSIX, so the client library can use it.
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::acq {

inline constexpr const char* kServerKey = "Software\\Zentor\\Server\\General";
inline constexpr const char* kHandleValue = "Handle";
inline constexpr const char* kPathValue = "Path";
inline constexpr const char* kAutomationArg = "/Automation";

inline constexpr const char* kDataMapBase = "Zentor.MMF";
inline constexpr const char* kParsMapBase = "ZentorPars.MMF";
// Lock files, named like the maps so that whoever shares the maps shares the locks.
inline constexpr const char* kServerLockBase = "Zentor.server.lock";
inline constexpr const char* kStartLockBase = "Zentor.start.lock";

inline constexpr size_t kDataHeaderSize = 52;
// The parameter map ends with the slow-channel blocks: 32 below version 110, 64 from 110,
// 256 from 120.
inline constexpr size_t kSlowBlocksAt = 282452;
inline constexpr size_t kSlowBlockSize = 296;
inline constexpr int SlowBlockCount(int32_t version) { return version >= 120 ? 256 : version >= 110 ? 64 : 32; }
inline constexpr size_t ParsMapSize(int32_t version)
{
    return kSlowBlocksAt + kSlowBlockSize * static_cast<size_t>(SlowBlockCount(version));
}
inline constexpr size_t kParsMapSize = ParsMapSize(120);
inline constexpr uint32_t kCommandSize = 260;
inline constexpr uint32_t kLongCommandSize = 1028;
inline constexpr uint32_t kMaxRequestSize = 4096;

// Header fields of the data map.
inline constexpr size_t kVersionAt = 0;
inline constexpr size_t kRecordSizeAt = 12;
inline constexpr size_t kCapacityAt = 16;
inline constexpr size_t kOffset0At = 20;
inline constexpr size_t kSizeAt = 24;
inline constexpr size_t kWrittenAt = 28;
inline constexpr size_t kCounterAt = 36;

// $XDG_RUNTIME_DIR, else /tmp/zentor-<uid>/ (made 0700; refused unless ours), ending in "/";
// "" when there is no usable folder.
std::string RuntimeFolder();
// "<runtime>/zentor-wnd-<id>.sock"; "" when the folder is unusable or the path does not fit
// into a socket address.
std::string ServerSocketPath(uint32_t id);
// "/" + $ZENT_SHM_PREFIX + base: shm names are machine-wide, so parallel tests add a prefix.
std::string ShmName(const char* base);

// How long a client waits for the server to take a request and to answer it. A stopped server
// (SIGSTOP, a debugger) stops accepting: the wait must end so its caller does not hang.
inline constexpr int kConnectTimeoutMs = 2000;
inline constexpr int kAnswerTimeoutMs = 2000;

// Connects to the server's socket (close-on-exec), trying for at most timeoutMs while the
// server's backlog is full; -1 with errno set when nothing listens (ETIMEDOUT when the server
// did not take the connection in time).
int ConnectToServer(uint32_t id, int timeoutMs = kConnectTimeoutMs);
// A server "window" exists when its socket is there and listening; a server that does not
// accept (stopped, busy) still has one. Never waits: made for polls on a GUI thread.
bool IsServerWindow(uint32_t id);

enum class SendResult { NotConnected, Failed, NoAnswer, Sent };
// One request: connects (within kConnectTimeoutMs), sends the count and the block, waits at
// most timeoutMs for the answer. NoAnswer when the server did not take the request or answer
// it in time. answer (may be null) gets the server's word, or -1 without one.
SendResult SendRequest(uint32_t id, const uint8_t* block, uint32_t size, int timeoutMs, int32_t* answer);

// One server at a time: the running server holds this lock (a shm object beside the maps,
// so it is shared by every login that shares the maps) for as long as it serves. Returns the
// descriptor that holds it, or -1 (errno EWOULDBLOCK while another holds it).
int TakeServerLock();
// Gives the lock up and removes its file.
void ReleaseServerLock(int fd);
// True while some process holds the server lock.
bool ServerLockHeld();
// Clients serialise their starts of the server with this lock, waiting at most timeoutMs;
// -1 with errno set when it could not be had.
int TakeStartLock(int timeoutMs);
void ReleaseStartLock(int fd);

// Little-endian fields, whatever the host.
inline int32_t LoadLE32(const uint8_t* p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}
inline void StoreLE32(uint8_t* p, int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    p[0] = static_cast<uint8_t>(u);
    p[1] = static_cast<uint8_t>(u >> 8);
    p[2] = static_cast<uint8_t>(u >> 16);
    p[3] = static_cast<uint8_t>(u >> 24);
}

}  // namespace platform::acq
