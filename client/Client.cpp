#include "client/Client.h"

#include "client/ZentClient.h"
#include "platform/AcqServerLink.h"
#include "platform/Registry.h"
#include "platform/SharedObjectRead.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace zentclient {
namespace {

using namespace platform::acq;

constexpr const char* kTitle = "ZentClient DLL";
constexpr const char* kServerClosed = "Cannot send command to server. Server is closed?";
constexpr const char* kServerNotAnswering = "The server does not answer. Is it stopped?";
constexpr int kStartWaitMs = 3000;
// Long enough for another client's start of the server (its 3 s wait) to end.
constexpr int kStartLockWaitMs = 10000;
constexpr int kStartPollMs = 50;
// A value this long was cut by the Windows buffer and could name another program.
constexpr size_t kMaxSettingSize = 1023;

CClient* g_current = nullptr;
ZentClient_MessageSink g_sink = nullptr;
std::vector<pid_t> g_started;  // servers we started, reaped later without a SIGCHLD handler

void ShowBox(const char* title, const char* text)
{
    if (g_sink)
        g_sink(title, text);
    else
        std::fprintf(stderr, "%s: %s\n", title, text);
}

void ReapStarted()
{
    g_started.erase(std::remove_if(g_started.begin(), g_started.end(),
                                   [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; }),
                    g_started.end());
}

std::string ReadServerSetting(const char* valueName, const char* def)
{
    // Opening creates the chain, as the key is opened with create access.
    (void)platform::Registry::CreateKey(platform::RegRoot::HKCU, kServerKey);
    const auto v = platform::Registry::GetString(platform::RegRoot::HKCU, kServerKey, valueName);
    if (!v || v->size() > kMaxSettingSize)
        return def;
    return *v;
}

uint32_t HandleOf(const std::string& text)
{
    if (text.empty() || text.size() > 10)
        return 0;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return 0;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    return v > 0xFFFFFFFFu ? 0 : static_cast<uint32_t>(v);
}

void SleepMs(int ms)
{
    timespec ts {ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) { }
}

// Opens a shm object read-only: 0 or errno.
int OpenReadOnly(const char* name, int* fd)
{
    *fd = ::shm_open(name, O_RDONLY | O_CLOEXEC, 0);
    if (*fd < 0)
        return errno ? errno : ENOENT;
    return 0;
}

// Views all of an open shm object: its size, which later reads are checked against; 0 or errno.
int ViewReadOnly(int fd, bool* view, size_t* size)
{
    struct stat st { };
    if (::fstat(fd, &st) != 0)
        return errno;
    if (st.st_size <= 0)
        return EINVAL;
    *view = true;
    *size = static_cast<size_t>(st.st_size);
    return 0;
}

// A run of ring records read at once: large enough that a whole ring costs few reads.
constexpr size_t kRecordRunBytes = 256 * 1024;

std::string Format(const char* fmt, int v)
{
    char buf[128];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

}  // namespace

CClient::CClient() = default;

CClient::~CClient() { CloseMaps(); }

void CClient::CloseMaps()
{
    for (int* fd : {&dataMapHandle, &parsMapHandle}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    DropViews();
    std::memset(header, 0, sizeof header);
}

void CClient::DropViews()
{
    dataView = parsView = false;
    dataViewSize = parsViewSize = 0;
}

bool CClient::DataMapHolds() { return MapHolds(dataMapHandle, dataExtent, dataMapName); }

bool CClient::ParsMapHolds() { return MapHolds(parsMapHandle, parsViewSize, parsMapName); }

bool CClient::MapHolds(int fd, size_t needed, const char* name)
{
    struct stat st { };
    const bool known = ::fstat(fd, &st) == 0;
    if (known && st.st_size >= 0 && static_cast<uint64_t>(st.st_size) >= needed)
        return true;
    char text[kErrorTextSize + 256];
    if (known)
        std::snprintf(
            text, sizeof text,
            "Lost the server: its shared memory %s was cut to %lld bytes, short of the %zu the client "
            "reads. Connect again.",
            name, static_cast<long long>(st.st_size), needed);
    else
        std::snprintf(text, sizeof text,
                      "Lost the server: its shared memory %s cannot be checked: %s. Connect again.", name,
                      std::strerror(errno));
    LoseServer(text);
    return false;
}

bool CClient::ReadFailed(ReadStatus how, int fd, size_t needed, const char* name)
{
    char text[kErrorTextSize + 256];
    if (how == ReadStatus::Error) {
        std::snprintf(text, sizeof text,
                      "Lost the server: its shared memory %s cannot be read: %s. Connect again.", name,
                      std::strerror(errno));
        LoseServer(text);
        return false;
    }
    // A map that holds again by now was still cut: what it held is gone.
    if (MapHolds(fd, needed, name)) {
        std::snprintf(text, sizeof text,
                      "Lost the server: its shared memory %s was cut while it was read. Connect again.",
                      name);
        LoseServer(text);
    }
    return false;
}

void CClient::LoseServer(const char* text)
{
    const bool tell = !serverLost && errorBoxCount < 2;
    // All given up before the box: the message loop it may run can call a reader again.
    serverLost = true;
    DropViews();
    if (tell) {
        ++errorBoxCount;
        ShowBox(kTitle, text);
    }
}

bool CClient::ReadData(void* to, size_t at, size_t n)
{
    if (!dataView)
        return false;
    const ReadStatus r = ReadExact(dataMapHandle, to, n, at);
    return r == ReadStatus::Ok || ReadFailed(r, dataMapHandle, dataExtent, dataMapName);
}

bool CClient::ReadPars(void* to, size_t at, size_t n)
{
    if (!parsView)
        return false;
    const ReadStatus r = ReadExact(parsMapHandle, to, n, at);
    return r == ReadStatus::Ok || ReadFailed(r, parsMapHandle, parsViewSize, parsMapName);
}

const uint8_t* CClient::ParsSpan(size_t at, size_t n)
{
    if (m_parsSpan.size() < n)
        m_parsSpan.resize(n);
    return ReadPars(m_parsSpan.data(), at, n) ? m_parsSpan.data() : nullptr;
}

bool CClient::ReadRecords(int64_t first, int64_t end, int64_t* dropped,
                          const std::function<void(const uint8_t*)>& take)
{
    *dropped = 0;
    if (first >= end)
        return true;
    const int64_t capacity = Capacity();
    const size_t recordSize = static_cast<size_t>(RecordSize());
    const int64_t perRun = std::max<int64_t>(1, static_cast<int64_t>(kRecordRunBytes / recordSize));
    // All of them first: only once they are copied can it be told which the server reached.
    const size_t total = static_cast<size_t>(std::max<int64_t>(end - first, 0)) * recordSize;
    if (m_records.size() < total)
        m_records.resize(total);
    for (int64_t i = first; i < end;) {
        // A run stops where the ring wraps, so its records lie side by side in the map.
        const int64_t slot = i % capacity;
        const int64_t count = std::min({end - i, capacity - slot, perRun});
        if (!ReadData(m_records.data() + static_cast<size_t>(i - first) * recordSize,
                      static_cast<size_t>(Offset0() + slot * static_cast<int64_t>(recordSize)),
                      static_cast<size_t>(count) * recordSize))
            return false;
        i += count;
    }
    // The server may have overwritten, while they were copied, every record whose slot it has
    // reached since: up to the count it has published now plus those it writes before publishing
    // them. Those are dropped; a count that went back (a restarted server) leaves none whole.
    std::atomic_thread_fence(std::memory_order_acquire);
    int32_t now = 0;
    if (!LiveWritten(&now))
        return false;
    const int64_t whole =
        now < end ? end : std::clamp(int64_t {now} + kUnpublishedRecords - capacity, first, end);
    *dropped = whole - first;
    for (int64_t i = whole; i < end; ++i)
        take(m_records.data() + static_cast<size_t>(i - first) * recordSize);
    return true;
}

void CClient::BeginCommand(int32_t code, uint32_t size)
{
    std::memset(commandBlock, 0, size);
    StoreLE32(commandBlock, code);
    filledSize = size;
}

void CClient::PutInt(size_t at, int32_t v) { StoreLE32(commandBlock + at, v); }

int32_t CClient::Version() const { return LoadLE32(header + kVersionAt); }
int32_t CClient::RecordSize() const { return LoadLE32(header + kRecordSizeAt); }
int32_t CClient::Capacity() const { return LoadLE32(header + kCapacityAt); }
int32_t CClient::Offset0() const { return LoadLE32(header + kOffset0At); }
int32_t CClient::LastRead() const { return LoadLE32(header + kWrittenAt); }
void CClient::SetLastRead(int32_t v) { StoreLE32(header + kWrittenAt, v); }

bool CClient::LiveWritten(int32_t* value) { return LoadCounter(kWrittenAt, value); }

bool CClient::LiveCounter(int32_t* value) { return LoadCounter(kCounterAt, value); }

bool CClient::LoadCounter(size_t at, int32_t* value)
{
    if (!dataView)
        return false;
    const ReadStatus r = platform::LoadSharedCounter(dataMapHandle, at, value);
    return r == ReadStatus::Ok || ReadFailed(r, dataMapHandle, dataExtent, dataMapName);
}

int32_t CClient::Param(size_t at)
{
    uint8_t bytes[4];
    return ReadPars(bytes, at, sizeof bytes) ? LoadLE32(bytes) : 0;
}

int32_t CClient::SendData(const uint8_t* block, uint32_t size, char* errorText)
{
    const SendResult r = SendRequest(serverWnd, block, size, kAnswerTimeoutMs, nullptr);
    serverHung = r == SendResult::NoAnswer;
    if (r == SendResult::Sent)
        return 1;
    if (errorText)
        std::snprintf(errorText, kErrorTextSize, "%s", serverHung ? kServerNotAnswering : kServerClosed);
    return 0;
}

int32_t CClient::SendCommand(int32_t mode)
{
    if (mode == 0) {
        BeginCommand(0);
        timespec ts {};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        const uint64_t ns =
            static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
        PutInt(4, static_cast<int32_t>(static_cast<uint32_t>(ns)));
    } else if (mode == 1) {
        BeginCommand(1);
    }
    return SendSizedCommand(filledSize);
}

int32_t CClient::SendSizedCommand(uint32_t size)
{
    filledSize = size;
    char errorText[kErrorTextSize] = {};
    if (SendData(commandBlock, size, errorText))
        return 1;
    ReportError(errorText);
    return 0;
}

void CClient::ReportToList(const std::string&) { }

void CClient::ReportError(const std::string& text)
{
    // A lost server was told; what fails after it is that loss again.
    if (serverLost || errorBoxCount >= 2)
        return;
    ShowBox(kTitle, text.c_str());
    ++errorBoxCount;
}

int32_t CClient::Connect()
{
    BeginCommand(1);
    PutInt(4, clientType);
    PutInt(8, static_cast<int32_t>(mainWnd));
    PutInt(12, static_cast<int32_t>(listWnd));
    (void)SendData(commandBlock, 260, nullptr);
    // A server that is there but takes no request (stopped, hung) would make every later
    // command wait too: the connection ends here with a message.
    if (serverHung) {
        ReportError(kServerNotAnswering);
        return 0;
    }
    std::snprintf(dataMapName, sizeof dataMapName, "%s", ShmName(kDataMapBase).c_str());
    std::snprintf(parsMapName, sizeof parsMapName, "%s", ShmName(kParsMapBase).c_str());
    return OpenMaps();
}

int32_t CClient::OpenMaps()
{
    if (int e = OpenReadOnly(dataMapName, &dataMapHandle)) {
        ReportError(Format("Cannot open MMF: error %d", e));
        return 0;
    }
    if (int e = ViewReadOnly(dataMapHandle, &dataView, &dataViewSize)) {
        ReportError(Format("Cannot map MMF: error %d", e));
        return 0;
    }
    // The header comes from another process: a layout that would read outside the view (or
    // divide by a zero capacity) is refused, and the view given up.
    bool sound = dataViewSize >= kDataHeaderSize &&
        ReadExact(dataMapHandle, header, sizeof header, 0) == ReadStatus::Ok;
    if (sound) {
        const int64_t recordSize = RecordSize(), capacity = Capacity(), offset0 = Offset0();
        sound = recordSize >= 16 && capacity >= 1 && offset0 >= 0 &&
            offset0 + capacity * recordSize <= static_cast<int64_t>(dataViewSize);
        if (sound)
            dataExtent =
                std::max<size_t>(kDataHeaderSize, static_cast<size_t>(offset0 + capacity * recordSize));
    }
    if (!sound) {
        dataView = false;
        dataViewSize = 0;
        std::memset(header, 0, sizeof header);
        ReportError(Format("Cannot map MMF: error %d", EINVAL));
        return 0;
    }
    char progress[96];
    std::snprintf(progress, sizeof progress, "MMF: version: %d size: %d", Version(),
                  LoadLE32(header + kSizeAt));
    ReportToList(progress);

    if (int e = OpenReadOnly(parsMapName, &parsMapHandle)) {
        ReportError(Format("Cannot open pars MMF: error %d", e));
        return 0;
    }
    // An older server keeps fewer slow-channel blocks: its version says how many are read.
    int e = ViewReadOnly(parsMapHandle, &parsView, &parsViewSize);
    if (e == 0 && parsViewSize < ParsMapSize(Version())) {
        parsView = false;
        parsViewSize = 0;
        e = EINVAL;
    }
    if (e) {
        ReportError(Format("Cannot map pars MMF: error %d", e));
        return 0;
    }
    return 1;
}

CClient* Current() { return g_current; }

namespace {

// Connects the current client; one whose server takes no request goes at once, without an
// unregister that would wait for the server again.
int32_t ConnectOrDrop(CClient* c)
{
    const int32_t result = c->Connect();
    if (c->serverHung)
        DestroyCurrent(false);
    return result;
}

// False only when no process has made the data map.
bool DataMapExists()
{
    const int fd = ::shm_open(ShmName(kDataMapBase).c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd >= 0)
        ::close(fd);
    return fd >= 0 || errno != ENOENT;
}

// A key store file that cannot be read hides the path: that file and why are what to tell.
std::string MissingPathText()
{
    if (const auto problem = platform::Registry::ValuesFileProblem(platform::RegRoot::HKCU, kServerKey))
        return "Could not read the server path from the file " + problem->path + ": " + problem->reason;
    return "Could not find server path";
}

// Names the program, so the user can tell which one failed.
std::string StartFailure(const std::string& path, const std::string& reason)
{
    return "Could not start the server \"" + path + "\": " + reason;
}

// The started server's standard error: a memory file that holds the first 64 KB it writes (less
// under a smaller file-size limit). It never blocks nor ends the server, as a pipe nobody reads
// any more would; past its size a write fails. -1 when it cannot be made (the server then writes
// to /dev/null).
constexpr off_t kServerErrorsBytes = 64 * 1024;

int ServerErrorsFile()
{
    // Never past the caller's own file-size limit: that would raise its SIGXFSZ.
    rlimit limit {};
    off_t size = kServerErrorsBytes;
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        size = static_cast<off_t>(std::min<rlim_t>(limit.rlim_cur, static_cast<rlim_t>(size)));
    if (size <= 0)
        return -1;
    const int fd = ::memfd_create("server-errors", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return -1;
    if (::ftruncate(fd, size) != 0 ||
        ::fcntl(fd, F_ADD_SEALS, F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The last line the server wrote to its standard error, "" when none: the offset the server
// wrote up to is shared with our descriptor.
std::string LastErrorLine(int fd)
{
    if (fd < 0)
        return {};
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    if (end <= 0)
        return {};
    const off_t from = std::max<off_t>(0, end - 1024);
    std::string text(static_cast<size_t>(end - from), '\0');
    if (ReadExact(fd, text.data(), text.size(), static_cast<uint64_t>(from)) != ReadStatus::Ok)
        return {};
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    const size_t nl = text.find_last_of('\n');
    std::string line = nl == std::string::npos ? text : text.substr(nl + 1);
    for (char& ch : line)
        if (static_cast<unsigned char>(ch) < 0x20)
            ch = ' ';
    return line;
}

// How a started program that ended at once ended, and the last line of its standard error.
std::string EndedText(int status, int errorsFd)
{
    char how[96];
    if (WIFSIGNALED(status))
        std::snprintf(how, sizeof how, "the program ended at once, killed by signal %d", WTERMSIG(status));
    else
        std::snprintf(how, sizeof how, "the program ended at once with exit status %d",
                      WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    const std::string line = LastErrorLine(errorsFd);
    return line.empty() ? std::string(how) : how + (": " + line);
}

}  // namespace

void DestroyCurrent(bool unregister)
{
    CClient* c = g_current;
    if (!c)
        return;
    if (unregister) {
        c->BeginCommand(43);
        c->PutInt(4, static_cast<int32_t>(c->listWnd));
        c->PutInt(8, static_cast<int32_t>(c->mainWnd));
        (void)c->SendCommand(2);
    }
    g_current = nullptr;
    delete c;
}

int32_t StartClient(int32_t clientType, uint32_t listWnd, uint32_t mainWnd)
{
    ReapStarted();
    DestroyCurrent(true);
    auto* c = new (std::nothrow) CClient();
    if (!c)
        return 0;
    g_current = c;
    c->clientType = clientType;
    c->listWnd = listWnd;
    c->mainWnd = mainWnd;

    // The reason of a failed start is shown to the user; the client never registered, so it
    // goes without an unregister.
    auto fail = [c](const std::string& reason) {
        c->ReportError(reason);
        DestroyCurrent(false);
        return 0;
    };

    std::string handle = ReadServerSetting(kHandleValue, "0");
    if (handle != "0") {
        c->serverWnd = HandleOf(handle);
        if (c->serverWnd != 0 && IsServerWindow(c->serverWnd))
            return ConnectOrDrop(c);
    }
    c->ReportToList("Trying to start the server ...");
    const std::string path = ReadServerSetting(kPathValue, "");
    if (path.empty())
        return fail(MissingPathText());
    c->ReportToList(path);
    if (path.find("Osterlin") != std::string::npos)
        return fail("Please start the server first");

    // Starts are serialised: of two clients that find no server at the same moment, the second
    // waits here and then finds the server the first one started.
    struct StartLock {
        int fd;
        ~StartLock() { ReleaseStartLock(fd); }
    } startLock {TakeStartLock(kStartLockWaitMs)};
    handle = ReadServerSetting(kHandleValue, "0");
    if (const uint32_t h = HandleOf(handle); handle != "0" && h != 0 && IsServerWindow(h)) {
        c->serverWnd = h;
        return ConnectOrDrop(c);
    }

    // A server that holds the server lock runs and is about to publish: it is waited for, not
    // started twice.
    pid_t pid = 0;
    int serverErrors = -1;  // the started program's standard error
    struct ErrorsCloser {
        int& fd;
        ~ErrorsCloser()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } errorsCloser {serverErrors};
    if (!ServerLockHeld()) {
        // argv, never a shell: a path with spaces stays one program. The server inherits none
        // of the caller's descriptors: its input and output go to /dev/null, its standard error
        // to a small memory file of its own (its reason, should it end at once), and every other
        // one is closed, so a pipe the caller writes to ends when the caller closes it. What the
        // caller set for its own signals (a blocked mask, ignored signals) is its own: the server
        // starts with an empty mask and every signal at its default, so kill ends it.
        serverErrors = ServerErrorsFile();
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        sigdelset(&all, SIGKILL);
        sigdelset(&all, SIGSTOP);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setsigdefault(&attr, &all);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
        if (serverErrors >= 0)
            posix_spawn_file_actions_adddup2(&files, serverErrors, 2);
        else
            posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclosefrom_np(&files, 3);
        char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>(kAutomationArg), nullptr};
        const int spawned = posix_spawn(&pid, path.c_str(), &files, &attr, argv, environ);
        posix_spawn_file_actions_destroy(&files);
        posix_spawnattr_destroy(&attr);
        if (spawned != 0)
            return fail(StartFailure(path, std::strerror(spawned)));
        g_started.push_back(pid);
    }

    // Go on as soon as the server names a window; only a silent one costs the whole wait. A
    // program that ended while no server runs will not name one.
    bool ended = false;
    int status = 0;
    for (int waited = 0; waited < kStartWaitMs; waited += kStartPollMs) {
        const uint32_t h = HandleOf(ReadServerSetting(kHandleValue, "0"));
        if (h != 0 && IsServerWindow(h))
            break;
        if (pid > 0 && !ended && ::waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            g_started.erase(std::remove(g_started.begin(), g_started.end(), pid), g_started.end());
        }
        if (ended && !ServerLockHeld())
            break;
        SleepMs(kStartPollMs);
    }
    handle = ReadServerSetting(kHandleValue, "0");
    const uint32_t named = HandleOf(handle);
    // What the key store held before (a crashed server's window, or none) does not matter: the
    // program we started ended, and no other server runs.
    if (ended && !ServerLockHeld() && !(handle != "0" && named != 0 && IsServerWindow(named)))
        return fail(StartFailure(path, EndedText(status, serverErrors).c_str()));
    if (handle == "0") {
        // Neither a window nor the maps: what was started is no server, or not yet one.
        if (!DataMapExists())
            return fail(StartFailure(path, "the program did not open its window within 3 seconds"));
        return ConnectOrDrop(c);
    }
    c->serverWnd = named;
    if (c->serverWnd != 0 && IsServerWindow(c->serverWnd))
        return ConnectOrDrop(c);
    return fail("Could not find the server window");
}

}  // namespace zentclient

using namespace zentclient;

extern "C" {

void ZentClient_SetMessageSink(ZentClient_MessageSink sink) { g_sink = sink; }

int32_t ZT_InitClientEx3(int32_t clientType, uint32_t /*listWnd*/, uint32_t mainWnd)
{
    return StartClient(clientType, 0, mainWnd);
}

int32_t ZT_InitClient(int32_t clientType, uint32_t listWnd)
{
    return ZT_InitClientEx3(clientType, listWnd, 0);
}

int32_t ZT_InitClientEx2(int32_t clientType, uint32_t mainWnd)
{
    return ZT_InitClientEx3(clientType, 0, mainWnd);
}

void ZT_CloseClient(void)
{
    ReapStarted();
    DestroyCurrent(true);
}

}  // extern "C"
