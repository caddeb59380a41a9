/*
 * Plays the server end of a client link built from shared memory, a Unix stream socket and
 * registry values. Start() takes a lock, clears leftovers, makes and fills the maps and opens the
 * socket; Serve() then loops on poll(), publishing the handle, writing timed frames and answering
 * requests one at a time. Records go into a ring in the data map, and a running count in the map's
 * header tells readers how far it has been filled. The serving thread and outside callers share
 * the maps, the command list and the client table under m_mutex. Stop() has to come after the loop
 * has ended, and it gives the lock back only once the maps are gone.
 */
#include "platform/AcqServerStandin.h"

#include "platform/AcqServerLink.h"
#include "platform/Rand15.h"
#include "platform/Registry.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {
namespace {

using namespace platform::acq;

// The whole text must be a decimal number within min..max: "12x" fails because parsing stops at
// the x. *out is left alone on failure.
bool ParseInt(const std::string& text, long min, long max, long* out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    // strtol reports overflow only through errno and never clears it, so an old error would look
    // like a bad number.
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < min || v > max)
        return false;
    *out = v;
    return true;
}

std::string SelfPath()
{
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    // readlink() writes no terminator, so the length has to come from its result.
    return std::string(buf, static_cast<size_t>(n));
}

// Gives 0 for text that is no number or is out of range, so callers can treat 0 as "no server".
uint32_t ParseHandle(const std::string& text)
{
    long v = 0;
    return ParseInt(text, 0, 0xFFFFFFFFL, &v) ? static_cast<uint32_t>(v) : 0;
}

// A stream may deliver a block in pieces, so this reads on until n bytes are in. False when the
// peer closes early, on an error, or when the socket's receive timeout runs out.
bool ReadFull(int fd, uint8_t* p, size_t n)
{
    while (n > 0) {
        const ssize_t r = ::recv(fd, p, n, 0);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

// The reply is four little-endian bytes. MSG_NOSIGNAL matters when the client has already hung up:
// without it the send would raise SIGPIPE and could end the process. A lost reply is ignored.
void Answer(int fd, int32_t v)
{
    uint8_t b[4];
    StoreLE32(b, v);
    (void)!::send(fd, b, sizeof b, MSG_NOSIGNAL);
}

// Removes the shm object of the name only when it is the one this server made.
void UnlinkIfMine(const std::string& name, const ShmIdentity& made)
{
    const int fd = ::shm_open(name.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0)
        return;
    struct stat st { };
    // An identity with inode 0 means nothing was made, so it matches no object. Comparing device
    // and inode protects an object that another process has since created under the same name.
    const bool mine = ::fstat(fd, &st) == 0 && made.ino != 0 && st.st_dev == made.dev && st.st_ino == made.ino;
    ::close(fd);
    if (mine)
        ::shm_unlink(name.c_str());
}

// Creates a fresh shm object of the size, mapped read-write; nullptr when it cannot. made
// receives the object's identity, so that only this object is removed at the end. One that was
// made but cannot be sized or mapped (a file-size limit) is removed at once.
uint8_t* CreateMap(const std::string& name, size_t size, std::string* error, ShmIdentity* made)
{
    // O_EXCL refuses an existing object, so the identity recorded below is sure to be that of a
    // new one.
    const int fd = ::shm_open(name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = "cannot create " + name + ": " + std::strerror(errno);
        return nullptr;
    }
    struct stat st { };
    if (::fstat(fd, &st) == 0)
        *made = {static_cast<unsigned long>(st.st_dev), static_cast<unsigned long>(st.st_ino)};
    // The error number comes in as an argument because close() may change errno before the message
    // is built.
    auto failed = [&](const char* what, int errorNumber) {
        ::close(fd);
        *error = std::string(what) + " " + name + ": " + std::strerror(errorNumber);
        UnlinkIfMine(name, *made);
        *made = {};
        return nullptr;
    };
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0)
        return failed("cannot size", errno);
    // mmap() rejects a length of zero, so an empty map skips the call; its nullptr differs from
    // MAP_FAILED and passes the check below.
    void* p = size ? ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : nullptr;
    if (p == MAP_FAILED)
        return failed("cannot map", errno);
    ::close(fd);
    // A zero-sized map is legal for damaged-map tests; it has no view.
    return size ? static_cast<uint8_t*>(p) : reinterpret_cast<uint8_t*>(1);
}

void StoreLE16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

// Works on a copy, so *out changes only when every argument was accepted. When an option is
// repeated, the last one wins.
bool ParseStandinOptions(const std::vector<std::string>& args, StandinOptions* out, std::string* bad)
{
    StandinOptions o = *out;
    for (const std::string& a : args) {
        long v = 0;
        // Returns the text after the prefix, or nullptr when the argument does not begin with it.
        // "--seed=7" gives "7"; "--seed=" gives an empty text, which ParseInt refuses. The pointer
        // points into the argument itself.
        auto value = [&](const char* prefix) -> const char* {
            const size_t n = std::strlen(prefix);
            return a.compare(0, n, prefix) == 0 ? a.c_str() + n : nullptr;
        };
        if (a.empty() || a == kAutomationArg) {
            continue;
        } else if (const char* m = value("--mode=")) {
            if (std::strcmp(m, "walk") == 0)
                o.mode = StandinOptions::Mode::Walk;
            else if (std::strcmp(m, "test") == 0)
                o.mode = StandinOptions::Mode::Test;
            else {
                *bad = a;
                return false;
            }
        } else if (const char* t = value("--tracking-mode=")) {
            if (!ParseInt(t, 1, 9, &v)) {
                *bad = a;
                return false;
            }
            o.trackingMode = static_cast<int>(v);
        } else if (const char* d = value("--di=")) {
            if (!ParseInt(d, 1, 2, &v)) {
                *bad = a;
                return false;
            }
            o.whichDI = static_cast<int>(v);
        } else if (const char* s = value("--seed=")) {
            if (!ParseInt(s, 0, 0xFFFFFFFFL, &v)) {
                *bad = a;
                return false;
            }
            o.seed = static_cast<uint32_t>(v);
        } else if (const char* h = value("--handle-delay-ms=")) {
            if (!ParseInt(h, 0, 600000, &v)) {
                *bad = a;
                return false;
            }
            o.handleDelayMs = static_cast<int>(v);
        } else if (a == "--no-pars") {
            o.noPars = true;
        } else if (const char* l = value("--log=")) {
            // An empty name is accepted here and leaves logging off.
            o.logFile = l;
        } else {
            *bad = a;
            return false;
        }
    }
    *out = o;
    return true;
}

AcqServerStandin::AcqServerStandin(StandinOptions options) : m_options(std::move(options)) { }

// Stop() joins the serving thread before the members it uses are destroyed, and does nothing when
// the server is not started.
AcqServerStandin::~AcqServerStandin() { Stop(); }

// The values are not checked here. Start() derives the map's size from them, and the append
// methods test each slot against that size.
void AcqServerStandin::SetDataLayout(int32_t recordSize, int32_t capacity, int32_t offset0)
{
    m_recordSize = recordSize;
    m_capacity = capacity;
    m_offset0 = offset0;
}

// Bytes given here also set the map's size, and FillMaps() then writes no default header over
// them.
void AcqServerStandin::SetDataMapBytes(std::vector<uint8_t> bytes) { m_dataBytes = std::move(bytes); }
void AcqServerStandin::SetParsMapBytes(std::vector<uint8_t> bytes) { m_parsBytes = std::move(bytes); }

// Before the start the value is queued for FillMaps(); afterwards it goes straight into the live
// map, or is dropped when its four bytes do not fit.
void AcqServerStandin::SetHeaderInt(size_t offset, int32_t v)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_started) {
        m_headerInts.emplace_back(offset, v);
    } else if (m_data && offset + 4 <= m_dataSize) {
        __atomic_store_n(reinterpret_cast<int32_t*>(m_data + offset), v, __ATOMIC_RELEASE);
    }
}

void AcqServerStandin::SetParamInt(size_t offset, int32_t v)
{
    uint8_t b[4];
    StoreLE32(b, v);
    // The explicit length of 4 keeps zero bytes, which would otherwise end the string early.
    SetParamText(offset, std::string(reinterpret_cast<const char*>(b), 4));
}

// Copies the bytes without a terminating zero. The bounds test subtracts instead of adding, so a
// huge offset cannot wrap round and pass.
void AcqServerStandin::SetParamText(size_t offset, const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_started) {
        m_params.emplace_back(offset, text);
    } else if (m_pars && offset <= m_parsSize && text.size() <= m_parsSize - offset) {
        std::memcpy(m_pars + offset, text.data(), text.size());
    }
}

// Lays down the base contents first and the queued values after them, so the queued ones win, and
// the later of two at the same offset wins. Start() calls this before the socket exists and before
// m_started is set.
void AcqServerStandin::FillMaps()
{
    if (!m_dataBytes.empty()) {
        std::memcpy(m_data, m_dataBytes.data(), m_dataBytes.size());
    } else if (m_data && m_dataSize >= kDataHeaderSize) {
        uint8_t* h = m_data;
        StoreLE32(h + kVersionAt, m_options.version);
        StoreLE32(h + kRecordSizeAt, m_recordSize);
        StoreLE32(h + kCapacityAt, m_capacity);
        StoreLE32(h + kOffset0At, m_offset0);
        StoreLE32(h + kSizeAt, static_cast<int32_t>(m_dataSize));
    }
    // With an empty map the size is 0, so no offset passes the test and the null pointer is not
    // touched.
    for (const auto& [offset, v] : m_headerInts)
        if (offset + 4 <= m_dataSize)
            StoreLE32(m_data + offset, v);
    if (!m_pars || m_parsSize == 0)
        return;
    if (m_parsBytes.empty()) {
        StoreLE32(m_pars + 20, 25);
        StoreLE32(m_pars + 112, 40000);
        StoreLE32(m_pars + 116, 1250000);
    } else {
        std::memcpy(m_pars, m_parsBytes.data(), m_parsBytes.size());
    }
    for (const auto& [offset, text] : m_params)
        if (offset <= m_parsSize && text.size() <= m_parsSize - offset)
            std::memcpy(m_pars + offset, text.data(), text.size());
}

// Each failure after the lock is taken undoes the earlier steps and releases the lock, so Start()
// may be tried again.
bool AcqServerStandin::Start(std::string* error)
{
    // Gives the steps below a place for their message when the caller passed no pointer.
    std::string dummy;
    if (!error)
        error = &dummy;
    if (m_started) {
        *error = "already started";
        return false;
    }
    // The process id serves both as the published handle and as the key of the socket's path, so a
    // later server can find this one's socket from the handle alone.
    m_id = static_cast<uint32_t>(::getpid());

    // 1. Only one server at a time: the lock, not the registry, says whether one runs (a
    // server of another login, or one that has not published yet, has no usable "Handle").
    m_lock = TakeServerLock();
    if (m_lock < 0) {
        *error = errno == EWOULDBLOCK ? "already running" : std::string("cannot take the server lock: ") +
                std::strerror(errno);
        return false;
    }
    // Read before anything is published, as this value names the previous server's socket. With
    // "4242" the socket of 4242 is removed further down; "0" or unreadable text removes none.
    const auto handle = Registry::GetString(RegRoot::HKCU, kServerKey, kHandleValue);
    const uint32_t old = handle ? ParseHandle(*handle) : 0;

    // 2. What a crashed run left behind; with the lock held no other server owns it.
    m_dataName = ShmName(kDataMapBase);
    // Both names are cleared even with noPars, so clients cannot find an old parameter map.
    // CreateMap() also needs the names free, since it refuses existing ones.
    m_parsName = ShmName(kParsMapBase);
    ::shm_unlink(m_dataName.c_str());
    ::shm_unlink(m_parsName.c_str());
    if (old != 0) {
        const std::string stale = ServerSocketPath(old);
        if (!stale.empty())
            ::unlink(stale.c_str());
    }
    m_socketPath = ServerSocketPath(m_id);
    if (m_socketPath.empty()) {
        *error = "no usable runtime folder for the socket";
        ReleaseServerLock(m_lock);
        m_lock = -1;
        return false;
    }
    ::unlink(m_socketPath.c_str());

    // 3. Both maps, sized once.
    if (m_dataBytes.empty()) {
        // Computed in 64 bits because capacity times record size can exceed 32. The default layout
        // gives 64 + 65536 * 128 = 8388672 bytes; a sum of zero or less gives an empty map.
        const int64_t size = int64_t {m_offset0} + int64_t {m_capacity} * m_recordSize;
        m_dataSize = size > 0 ? static_cast<size_t>(size) : 0;
    } else {
        m_dataSize = m_dataBytes.size();
    }
    m_data = CreateMap(m_dataName, m_dataSize, error, &m_dataMade);
    if (!m_data) {
        ReleaseServerLock(m_lock);
        m_lock = -1;
        return false;
    }
    // For an empty map CreateMap() returns a non-null marker, not an address. Clearing it lets the
    // later null checks tell that there is nothing to write to or unmap.
    if (m_dataSize == 0)
        m_data = nullptr;
    if (!m_options.noPars) {
        m_parsSize = m_parsBytes.empty() ? ParsMapSize(m_options.version) : m_parsBytes.size();
        m_pars = CreateMap(m_parsName, m_parsSize, error, &m_parsMade);
        if (!m_pars) {
            if (m_data)
                ::munmap(m_data, m_dataSize);
            m_data = nullptr;
            ::shm_unlink(m_dataName.c_str());
            ReleaseServerLock(m_lock);
            m_lock = -1;
            return false;
        }
        if (m_parsSize == 0)
            m_pars = nullptr;
    }
    FillMaps();

    // 4. The socket.
    int wake[2];
    m_listen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, m_socketPath.c_str(), m_socketPath.size() + 1);
    // The pipe comes last in the chain, so no failure leaves pipe ends to close. It is
    // non-blocking so that Wake() cannot hang on a full pipe and Serve() can drain it until it is
    // empty.
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(m_listen, 16) != 0 || ::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        *error = "cannot listen on " + m_socketPath + ": " + std::strerror(errno);
        if (m_listen >= 0)
            ::close(m_listen);
        m_listen = -1;
        ::unlink(m_socketPath.c_str());
        if (m_data)
            ::munmap(m_data, m_dataSize);
        if (m_pars)
            ::munmap(m_pars, m_parsSize);
        m_data = m_pars = nullptr;
        ::shm_unlink(m_dataName.c_str());
        ::shm_unlink(m_parsName.c_str());
        ReleaseServerLock(m_lock);
        m_lock = -1;
        return false;
    }
    m_wakeRead = wake[0];
    m_wakeWrite = wake[1];

    // 5. "Path" now; "Handle" from the serving loop, after the delay.
    const std::string self = m_options.path.empty() ? SelfPath() : m_options.path;
    (void)Registry::SetString(RegRoot::HKCU, kServerKey, kPathValue, self);
    m_walk = WalkState {};
    // From here on SetHeaderInt() and SetParamText() write into the live maps instead of queueing.
    m_started = true;
    return true;
}

// Does nothing before a successful Start() or while a thread already exists.
void AcqServerStandin::StartThread()
{
    if (m_started && !m_thread.joinable())
        m_thread = std::thread([this] { Serve(); });
}

// The byte stays in the pipe until Serve() reads it, so a call made before the loop reaches poll()
// is not lost. If the pipe is full the write fails harmlessly, as it is readable already.
void AcqServerStandin::Wake()
{
    if (m_wakeWrite >= 0) {
        const char c = 1;
        (void)!::write(m_wakeWrite, &c, 1);
    }
}

// Publishing, frame writing and requests all share this one thread. It returns on a wake-up or
// when poll() fails for a reason other than a signal.
void AcqServerStandin::Serve()
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto publishAt = start + std::chrono::milliseconds(m_options.handleDelayMs);
    const bool walk = m_options.mode == StandinOptions::Mode::Walk;
    Rand15 rand(m_options.seed);
    int64_t frame = 0;
    // Each time is worked out from the frame number, not added to the previous one, so rounding
    // does not build up: frame 1 is due at 33333 µs, frame 3 at 100000 and frame 30 at 1000000.
    auto due = [&](int64_t k) { return start + std::chrono::microseconds(k * 1000000 / 30); };

    for (;;) {
        const auto now = Clock::now();
        if (!m_published && now >= publishAt) {
            (void)Registry::SetString(RegRoot::HKCU, kServerKey, kHandleValue, std::to_string(m_id));
            m_published = true;
        }
        if (walk) {
            // Late frames are written at once, none is skipped.
            while (due(frame) <= Clock::now()) {
                WalkState& w = m_walk;
                w.Step(rand);
                int motion = 0;
                if (m_options.trackingMode == 2)
                    motion = w.Motion(rand);
                // Multiplying before dividing keeps the stamps from drifting: frames 0 to 3 get
                // 40000, 41333, 42666 and 44000, and 30 frames advance exactly 40000.
                AppendFrame(40000 + static_cast<uint64_t>(frame) * 4000 / 3,
                            WalkWords(m_options.trackingMode, m_options.whichDI, w.x, w.y, motion));
                ++frame;
            }
        }
        // The maximum stands for "nothing scheduled"; the timeout then stays -1 and poll() waits
        // for a request or a wake-up.
        auto next = Clock::time_point::max();
        if (walk)
            next = due(frame);
        if (!m_published)
            next = std::min(next, publishAt);
        int timeout = -1;
        if (next != Clock::time_point::max()) {
            // Rounded up, so 0.4 ms becomes 1 and the loop does not spin with zero timeouts just
            // before a frame. The lower bound of 0 matters because a negative timeout would wait
            // without end; a wait over 60000 ms is simply done in several rounds.
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
            timeout = static_cast<int>(std::clamp<int64_t>(ms, 0, 60000));
        }
        pollfd fds[2] = {{m_wakeRead, POLLIN, 0}, {m_listen, POLLIN, 0}};
        const int r = ::poll(fds, 2, timeout);
        if (r < 0 && errno != EINTR)
            return;
        if (r <= 0)
            continue;
        // Tested before the listening socket, so a stop goes ahead of a waiting client. The pipe
        // is drained so that a later Serve() does not return at once.
        if (fds[0].revents) {
            char buf[64];
            while (::read(m_wakeRead, buf, sizeof buf) > 0) { }
            return;
        }
        if (fds[1].revents & POLLIN) {
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                // Frames wait while a client is served; the loop above catches up afterwards.
                HandleConnection(fd);
                ::close(fd);
            }
        }
    }
}

// A request is a little-endian length n followed by n bytes, the first four of which hold the
// command code. A complete request is answered with 1 whatever its code, one with a bad length or
// missing bytes with 0.
void AcqServerStandin::HandleConnection(int fd)
{
    // Limits each receive to one second, so a silent client cannot hold up the serving loop for
    // long.
    timeval tv {1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    uint8_t count[4];
    ssize_t got;
    do {
        // Peeking leaves the bytes in the socket for ReadFull(). It serves to tell a connection
        // closed without data, which is not recorded, from a real request.
        got = ::recv(fd, count, sizeof count, MSG_PEEK);
    } while (got < 0 && errno == EINTR);
    if (got == 0)
        return;  // a probe: connected and closed without a request
    if (!ReadFull(fd, count, sizeof count))
        return;
    const auto n = static_cast<uint32_t>(LoadLE32(count));
    Command c;
    c.size = n;
    // Checked before the buffer is sized, so the client's number cannot ask for more than
    // kMaxRequestSize. Such a request is recorded with its claimed size, code -1 and no bytes.
    if (n < 4 || n > kMaxRequestSize) {
        RecordCommand(std::move(c));
        Answer(fd, 0);
        return;
    }
    c.bytes.resize(n);
    if (!ReadFull(fd, c.bytes.data(), n)) {
        // Dropped so that a half-received block is not recorded as if it were whole.
        c.bytes.clear();
        RecordCommand(std::move(c));
        Answer(fd, 0);
        return;
    }
    c.code = LoadLE32(c.bytes.data());
    {
        // The lock ends with this block because RecordCommand() takes the same mutex, which is not
        // recursive.
        std::lock_guard<std::mutex> lock(m_mutex);
        const uint8_t* b = c.bytes.data();
        // The three integers after the code become the client entry. A repeated request adds a
        // second entry, and a block that is too short is recorded but leaves the table alone.
        if (c.code == 1 && n >= 16) {
            m_clients.push_back({LoadLE32(b + 4), static_cast<uint32_t>(LoadLE32(b + 8)),
                                 static_cast<uint32_t>(LoadLE32(b + 12))});
        } else if (c.code == 43 && n >= 12) {
            const auto mainWnd = static_cast<uint32_t>(LoadLE32(b + 8));
            // Removes the first entry whose mainWnd equals the integer at byte 8; further entries
            // with the same value stay.
            auto it = std::find_if(m_clients.begin(), m_clients.end(),
                                   [&](const ClientEntry& e) { return e.mainWnd == mainWnd; });
            if (it != m_clients.end())
                m_clients.erase(it);
        }
    }
    // Recorded before the answer goes out, so a client that has its reply can count on finding the
    // command in ReceivedCommands().
    RecordCommand(std::move(c));
    Answer(fd, 1);
}

// Opens and closes the log for each command, so every line is complete when the next one starts.
// If the log cannot be opened, the command still joins the list.
void AcqServerStandin::RecordCommand(Command c)
{
    if (!m_options.logFile.empty()) {
        if (FILE* f = std::fopen(m_options.logFile.c_str(), "a")) {
            // A 12-byte block with code 43 is logged as "43 12 2b000000" followed by the other
            // eight bytes in hex.
            std::fprintf(f, "%d %u ", static_cast<int>(c.code), static_cast<unsigned>(c.size));
            for (uint8_t b : c.bytes)
                std::fprintf(f, "%02x", b);
            if ((c.code == 53 || c.code == 54) && c.size != kLongCommandSize)
                std::fprintf(f, " short");
            std::fprintf(f, "\n");
            std::fclose(f);
        }
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_received.push_back(std::move(c));
}

// Each word carries a code in its upper bits and a value in the lower ten. Mode 1 at (100, 50)
// gives 0x4064 and 0x4432. Mode 9 there uses the points (100, 50), (120, 80) and (70, 40), so its
// last pair is 0x6446 and 0x6828.
std::vector<uint16_t> AcqServerStandin::WalkWords(int trackingMode, int whichDI, int x, int y, int motion)
{
    // Clamping keeps a value within ten bits, so it cannot spill into the code it is combined
    // with.
    auto cx = [](int v) { return static_cast<uint16_t>(std::clamp(v, 0, 1023)); };
    auto cy = [](int v) { return static_cast<uint16_t>(std::clamp(v, 0, 767)); };
    // The shifts are applied before clamping, so a point beyond the edge sticks to it: x = 1010
    // gives x2 = 1023.
    const uint16_t x1 = cx(x), y1 = cy(y), x2 = cx(x + 20), y2 = cy(y + 30), x3 = cx(x - 30), y3 = cy(y - 10);
    std::vector<uint16_t> w;
    auto led = [&](int n, uint16_t px, uint16_t py) {
        // Row 0 is a filler that lets n from 1 to 3 index the table directly.
        static const uint16_t codes[4][2] = {{0, 0}, {0x5400, 0x5800}, {0x5C00, 0x6000}, {0x6400, 0x6800}};
        w.push_back(codes[n][0] | px);
        w.push_back(codes[n][1] | py);
    };
    switch (trackingMode) {
    case 1:
    case 2:
        w = {static_cast<uint16_t>(0x4000 | x1), static_cast<uint16_t>(0x4400 | y1)};
        if (trackingMode == 2)
            w.push_back(static_cast<uint16_t>(0x5000 | std::clamp(motion, 0, 1023)));
        break;
    case 3:
        led(1, x1, y1);
        break;
    case 4:
        led(2, x1, y1);
        break;
    case 5:
        led(3, x1, y1);
        break;
    case 6:
        led(1, x1, y1);
        led(2, x2, y2);
        break;
    case 7:
        led(1, x1, y1);
        led(3, x2, y2);
        break;
    case 8:
        led(2, x1, y1);
        led(3, x2, y2);
        break;
    case 9:
        led(1, x1, y1);
        led(2, x2, y2);
        led(3, x3, y3);
        break;
    // An unknown mode gives no words; AppendFrame() then raises only the frame counter.
    default:
        break;
    }
    // The codes above leave bit 15 clear, so setting it loses nothing: 0x4064 becomes 0xC064.
    if (whichDI == 2)
        for (uint16_t& v : w)
            v |= 0x8000;
    return w;
}

// The caller must hold m_mutex and have checked the map. The lock makes the separate load and
// store enough on the writing side; the release store makes the record bytes visible before the
// new count.
void AcqServerStandin::Publish(int32_t count)
{
    auto* written = reinterpret_cast<int32_t*>(m_data + kWrittenAt);
    __atomic_store_n(written, __atomic_load_n(written, __ATOMIC_RELAXED) + count, __ATOMIC_RELEASE);
}

void AcqServerStandin::AppendRecord(int8_t type, uint64_t ts, int16_t channel, uint16_t unit)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_data || m_dataSize < kDataHeaderSize || m_recordSize < 16 || m_capacity < 1)
        return;
    const int64_t i = __atomic_load_n(reinterpret_cast<int32_t*>(m_data + kWrittenAt), __ATOMIC_RELAXED);
    // The count runs on past the capacity, and its remainder picks the slot: with the default
    // layout, 65537 gives slot 1 at byte 192. The second remainder handles a negative count, so -1
    // with a capacity of 100 gives slot 99.
    const int64_t at = int64_t {m_offset0} + (((i % m_capacity) + m_capacity) % m_capacity) * m_recordSize;
    if (at < 0 || at + m_recordSize > static_cast<int64_t>(m_dataSize))
        return;
    uint8_t* r = m_data + at;
    // Wipes what the previous lap of the ring left in the slot.
    std::memset(r, 0, static_cast<size_t>(m_recordSize));
    r[0] = static_cast<uint8_t>(type);
    // The stamp is split: bits 32 to 39 go to byte 3 and the low 32 bits to bytes 4 to 7.
    // 0x100000005 is stored as 1 and 5.
    r[3] = static_cast<uint8_t>(ts >> 32);
    StoreLE32(r + 4, static_cast<int32_t>(static_cast<uint32_t>(ts)));
    StoreLE16(r + 8, static_cast<uint16_t>(channel));
    StoreLE16(r + 10, unit);
    Publish(1);
}

// Holds the lock for the whole frame, so its words take neighbouring slots with no other record
// between them. If a slot falls outside the map, the count does not move and the frame stays
// unpublished.
void AcqServerStandin::AppendFrame(uint64_t ts, const std::vector<uint16_t>& words)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_data || m_dataSize < kDataHeaderSize || m_recordSize < 16 || m_capacity < 1)
        return;
    const int64_t first = __atomic_load_n(reinterpret_cast<int32_t*>(m_data + kWrittenAt), __ATOMIC_RELAXED);
    for (size_t j = 0; j < words.size(); ++j) {
        const int64_t i = first + static_cast<int64_t>(j);
        const int64_t at =
            int64_t {m_offset0} + (((i % m_capacity) + m_capacity) % m_capacity) * m_recordSize;
        if (at < 0 || at + m_recordSize > static_cast<int64_t>(m_dataSize))
            return;
        uint8_t* r = m_data + at;
        // Each word is stamped one unit after the one before it, so stamps within a frame differ.
        const uint64_t t = ts + j;
        std::memset(r, 0, static_cast<size_t>(m_recordSize));
        r[0] = 4;
        r[3] = static_cast<uint8_t>(t >> 32);
        StoreLE32(r + 4, static_cast<int32_t>(static_cast<uint32_t>(t)));
        StoreLE16(r + 8, 257);
        StoreLE16(r + 10, words[j]);
    }
    // The count moves only after the whole frame is in place: no client sees half a frame.
    Publish(static_cast<int32_t>(words.size()));
    // Goes up once per frame, however many words it had, and only after the record count.
    __atomic_fetch_add(reinterpret_cast<int32_t*>(m_data + kCounterAt), 1, __ATOMIC_RELEASE);
}

// Moves only the count and writes no records; the next append continues at the slot this count
// selects.
void AcqServerStandin::SetRecordsWritten(int32_t n)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_data && m_dataSize >= kDataHeaderSize)
        __atomic_store_n(reinterpret_cast<int32_t*>(m_data + kWrittenAt), n, __ATOMIC_RELEASE);
}

int32_t AcqServerStandin::RecordsWritten() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_data || m_dataSize < kDataHeaderSize)
        return 0;
    return __atomic_load_n(reinterpret_cast<const int32_t*>(m_data + kWrittenAt), __ATOMIC_ACQUIRE);
}

// Returns a copy made under the lock, so the caller can read it while the serving thread adds
// more.
std::vector<AcqServerStandin::Command> AcqServerStandin::ReceivedCommands() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

std::vector<AcqServerStandin::ClientEntry> AcqServerStandin::Clients() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_clients;
}

void AcqServerStandin::Unpublish()
{
    // The value is reset only while it still holds this server's id, so a handle written by
    // someone else stays.
    const auto handle = Registry::GetString(RegRoot::HKCU, kServerKey, kHandleValue);
    if (handle && ParseHandle(*handle) == m_id)
        (void)Registry::SetString(RegRoot::HKCU, kServerKey, kHandleValue, "0");
    m_published = false;
}

// Joins only the thread of StartThread(). A caller that runs Serve() itself must let it return
// first, because the socket, the maps and the pipe are closed here.
void AcqServerStandin::Stop()
{
    if (!m_started)
        return;
    if (m_thread.joinable()) {
        Wake();
        m_thread.join();
    }
    Unpublish();
    ::close(m_listen);
    m_listen = -1;
    ::unlink(m_socketPath.c_str());
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_data)
            ::munmap(m_data, m_dataSize);
        if (m_pars)
            ::munmap(m_pars, m_parsSize);
        // With null pointers, later appends do nothing and RecordsWritten() gives 0; with
        // m_started cleared, the setters queue again for the next Start().
        m_data = m_pars = nullptr;
        m_started = false;
    }
    UnlinkIfMine(m_dataName, m_dataMade);
    if (!m_options.noPars)
        UnlinkIfMine(m_parsName, m_parsMade);
    m_dataMade = m_parsMade = {};
    // The lock goes last: until the maps are gone no other server may make its own.
    ReleaseServerLock(m_lock);
    m_lock = -1;
    ::close(m_wakeRead);
    ::close(m_wakeWrite);
    // Makes a later Wake() do nothing instead of writing to a descriptor number that may have been
    // reused.
    m_wakeRead = m_wakeWrite = -1;
}

}  // namespace platform
