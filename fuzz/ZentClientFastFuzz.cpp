// The client library over the input's maps without a server started for each input (the
// zentclient target does that): a thread of the process answers the library's commands as the
// server's socket does, and each input's maps take the place of the server's under the names the
// library opens. The client registers once and stays registered; for each input it opens and
// checks the new maps as a connect does. An input then costs the library's own work: the views
// of the maps, the readers polled while the live count moves, and every getter. The input's
// layout is in ClientReads.h.
#include "client/Client.h"
#include "fuzz/ClientReads.h"
#include "platform/Registry.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace platform::acq;

bool ReadFull(int fd, uint8_t* to, size_t n)
{
    while (n > 0) {
        const ssize_t got = ::recv(fd, to, n, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        to += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

// Every request read and answered with 1, nothing kept (the stand-in server keeps every command
// it was sent, which the fuzzer would take for a leak of each input).
void Answer(int listening)
{
    std::array<uint8_t, kMaxRequestSize> block {};
    for (;;) {
        const int fd = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        uint8_t count[4];
        if (ReadFull(fd, count, sizeof count)) {
            const auto n = static_cast<uint32_t>(LoadLE32(count));
            if (n <= block.size() && ReadFull(fd, block.data(), n)) {
                uint8_t answer[4];
                StoreLE32(answer, 1);
                (void)!::send(fd, answer, sizeof answer, MSG_NOSIGNAL);
            }
        }
        ::close(fd);
    }
}

// Listens where the library looks for the server of this process's id and publishes that id,
// once; the thread ends with the process.
void StartAnswering()
{
    static const bool started = [] {
        const uint32_t id = static_cast<uint32_t>(::getpid());
        const std::string path = ServerSocketPath(id);
        FUZZ_CHECK(!path.empty() && path.size() < sizeof(sockaddr_un::sun_path));
        ::unlink(path.c_str());
        const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        FUZZ_CHECK(listening >= 0);
        FUZZ_CHECK(::bind(listening, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0);
        FUZZ_CHECK(::listen(listening, 16) == 0);
        FUZZ_CHECK(platform::Registry::SetString(platform::RegRoot::HKCU, kServerKey, kHandleValue,
                                                 std::to_string(id)));
        std::thread(Answer, listening).detach();
        return true;
    }();
    (void)started;
}

// A shm object under the name, in place of what was there, kept for the whole run and removed at
// exit: each input rewrites it to the input's bytes and zeros after them, at the input's size.
// Its pages stay between inputs, which spares making and clearing them each time.
class Map {
public:
    explicit Map(const char* base) : m_name(ShmName(base))
    {
        ::shm_unlink(m_name.c_str());
        m_fd = ::shm_open(m_name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
        FUZZ_CHECK(m_fd >= 0);
    }
    Map(const Map&) = delete;
    Map& operator=(const Map&) = delete;

    void Unlink() const { ::shm_unlink(m_name.c_str()); }

    void Fill(const uint8_t* bytes, size_t count, size_t size)
    {
        // Shrinking drops what lay beyond; growing adds zeros.
        if (size != m_size)
            FUZZ_CHECK(::ftruncate(m_fd, static_cast<off_t>(size)) == 0);
        m_size = size;
        if (m_written > count)
            WriteZeros(count, std::min(m_written, size));
        Write(0, bytes, count);
        m_written = count;
    }

    // What the server writes as it goes: an int32 of the map, where the map holds one.
    void SetInt(size_t at, int32_t v)
    {
        if (at + 4 > m_size)
            return;
        uint8_t bytes[4];
        StoreLE32(bytes, v);
        Write(at, bytes, sizeof bytes);
        m_written = std::max(m_written, at + 4);
    }

private:
    void Write(size_t at, const uint8_t* bytes, size_t count) const
    {
        while (count > 0) {
            const ssize_t n = ::pwrite(m_fd, bytes, count, static_cast<off_t>(at));
            FUZZ_CHECK(n > 0);
            bytes += n;
            at += static_cast<size_t>(n);
            count -= static_cast<size_t>(n);
        }
    }

    void WriteZeros(size_t from, size_t to) const
    {
        static const std::array<uint8_t, 65536> zeros {};
        while (from < to) {
            const size_t n = std::min(to - from, zeros.size());
            Write(from, zeros.data(), n);
            from += n;
        }
    }

    std::string m_name;
    int m_fd = -1;
    size_t m_size = 0;
    size_t m_written = 0;  // bytes from the start that may be other than zero
};

// The two maps of the run, removed at exit.
struct Maps {
    Map data {kDataMapBase};
    Map pars {kParsMapBase};
};

Maps& TheMaps()
{
    static Maps* const maps = [] {
        auto* m = new Maps;
        std::atexit([] {
            TheMaps().data.Unlink();
            TheMaps().pars.Unlink();
        });
        return m;
    }();
    return *maps;
}

// The client of the process, registered with the answering thread at the first input.
zentclient::CClient& RegisteredClient()
{
    static zentclient::CClient* const client = [] {
        (void)ZT_InitClientEx3(0, 0, 1);
        zentclient::CClient* c = zentclient::Current();
        FUZZ_CHECK(c != nullptr && c->serverWnd != 0);
        return c;
    }();
    return *client;
}

// The client's views of the last input's maps given up, then the maps under its names opened and
// checked as a new client's connect does.
void OpenMapsAgain(zentclient::CClient& c)
{
    c.CloseMaps();
    (void)c.OpenMaps();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::SetUpClientProcess();
    fuzzsupport::ClientInput in;
    if (!fuzzsupport::ParseClientInput(data, size, in))
        return 0;
    StartAnswering();
    Map& dataMap = TheMaps().data;
    dataMap.Fill(in.dataMap, in.dataSize, in.dataSize);
    TheMaps().pars.Fill(in.parsMap, in.parsBytes, in.parsSize);

    zentclient::CClient& client = RegisteredClient();
    OpenMapsAgain(client);
    FUZZ_CHECK(zentclient::Current() == &client);
    for (int32_t w : in.written) {
        dataMap.SetInt(kWrittenAt, w);
        fuzzsupport::PollAllReaders(in.capacity);
    }
    fuzzsupport::CallAllGetters();
    ZT_InitDataTransfer();
    fuzzsupport::PollAllReaders(in.capacity);
    return 0;
}
