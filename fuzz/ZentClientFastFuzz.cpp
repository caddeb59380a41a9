// The client library over the input's maps without a server started for each input (the
// zentclient target does that): a thread of the process answers the library's commands as the
// server's socket does, and each input's maps take the place of the server's under the names the
// library opens. An input then costs the library's own work: the connect with its views of the
// maps, the readers polled while the live count moves, and every getter. The input's layout is
// in ClientReads.h.
#include "fuzz/ClientReads.h"
#include "platform/Registry.h"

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

// A shm object of the given size under the name, in place of what was there, holding the bytes
// and zeros after them; removed at the end of the input.
class Map {
public:
    Map(const char* base, const uint8_t* bytes, size_t count, size_t size) : m_name(ShmName(base)), m_size(size)
    {
        ::shm_unlink(m_name.c_str());
        const int fd = ::shm_open(m_name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
        FUZZ_CHECK(fd >= 0);
        FUZZ_CHECK(::ftruncate(fd, static_cast<off_t>(m_size)) == 0);
        void* p = ::mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        ::close(fd);
        FUZZ_CHECK(p != MAP_FAILED);
        m_view = static_cast<uint8_t*>(p);
        std::memcpy(m_view, bytes, count);
    }
    ~Map()
    {
        ::munmap(m_view, m_size);
        ::shm_unlink(m_name.c_str());
    }
    Map(const Map&) = delete;
    Map& operator=(const Map&) = delete;

    // What the server writes as it goes: an int32 of the map, where the map holds one.
    void SetInt(size_t at, int32_t v)
    {
        if (at + 4 <= m_size)
            StoreLE32(m_view + at, v);
    }

private:
    std::string m_name;
    size_t m_size;
    uint8_t* m_view = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::SetUpClientProcess();
    fuzzsupport::ClientInput in;
    if (!fuzzsupport::ParseClientInput(data, size, in))
        return 0;
    StartAnswering();
    Map dataMap(kDataMapBase, in.dataMap, in.dataSize, in.dataSize);
    const Map parsMap(kParsMapBase, in.parsMap, in.parsBytes, in.parsSize);

    (void)ZT_InitClientEx3(0, 0, 1);
    for (int32_t w : in.written) {
        dataMap.SetInt(kWrittenAt, w);
        fuzzsupport::PollAllReaders(in.capacity);
    }
    fuzzsupport::CallAllGetters();
    ZT_InitDataTransfer();
    fuzzsupport::PollAllReaders(in.capacity);
    ZT_CloseClient();
    return 0;
}
