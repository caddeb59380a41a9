/*
 * Gives a client test its private surroundings and the helpers to look into them. Constructing the
 * environment points the runtime folder, the key store and the shared memory prefix at fresh names
 * and catches the library's messages in one list for the whole process; destroying it closes the
 * client and clears those things away. A server is started inside that environment, and a client
 * connects once the server has published itself. The free helpers read the key store and shared
 * memory without going through the client library.
 */
#include "client/tests/ClientFixture.h"

#include "platform/Registry.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace clienttest {
namespace {

// An EXPECT rather than an ASSERT, so a wrong title fails the test and the text is still recorded.
void RecordMessage(const char* title, const char* text)
{
    EXPECT_STREQ(title, "ZentClient DLL");
    Messages().push_back(text);
}

}  // namespace

std::vector<std::string>& Messages()
{
    static std::vector<std::string> messages;
    return messages;
}

ClientEnv::ClientEnv()
{
    // Two environments can live at once in one process, as when a test makes a local one beside
    // the fixture's, so the pid alone would not tell them apart: process 4711 uses zct4711-0-,
    // then zct4711-1-.
    static std::atomic<int> serial {0};
    char tmpl[] = "/tmp/zc-XXXXXX";
    const char* made = ::mkdtemp(tmpl);
    EXPECT_NE(made, nullptr);
    m_folder = std::string(made ? made : "/tmp") + "/";
    ::setenv("XDG_RUNTIME_DIR", m_folder.c_str(), 1);
    ::setenv("ZENT_REGISTRY_ROOT", (m_folder + "reg").c_str(), 1);
    const std::string prefix = "zct" + std::to_string(::getpid()) + "-" + std::to_string(serial++) + "-";
    ::setenv("ZENT_SHM_PREFIX", prefix.c_str(), 1);
    ::unsetenv("ZENT_STANDIN_ARGS");
    Messages().clear();
    ZentClient_SetMessageSink(RecordMessage);
}

ClientEnv::~ClientEnv()
{
    ZT_CloseClient();
    // A server the library started for this test (and the test left running) goes too.
    const long pid = std::atol(HandleValue().c_str());
    // An empty handle value reads as 0 and is skipped. A server in this process may not be
    // signalled either, since that would end the test program.
    if (pid > 0 && pid != ::getpid())
        ::kill(static_cast<pid_t>(pid), SIGTERM);
    ZentClient_SetMessageSink(nullptr);
    ::shm_unlink(platform::acq::ShmName(platform::acq::kDataMapBase).c_str());
    ::shm_unlink(platform::acq::ShmName(platform::acq::kParsMapBase).c_str());
    ::shm_unlink(platform::acq::ShmName(platform::acq::kServerLockBase).c_str());
    ::shm_unlink(platform::acq::ShmName(platform::acq::kStartLockBase).c_str());
    // The overload with an error code does not throw for a file system error, which would
    // otherwise escape from a destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_folder, ec);
}

// The client goes first, while the server can still take its unregister command. Both are gone
// before the env member is destroyed and its folder removed.
void ClientTest::TearDown()
{
    ZT_CloseClient();
    server.reset();
}

platform::AcqServerStandin&
ClientTest::StartServer(const std::function<void(platform::AcqServerStandin&)>& configure,
                        platform::StandinOptions options)
{
    options.path = ZENT_STANDIN_PROGRAM;
    server = std::make_unique<platform::AcqServerStandin>(options);
    // Runs before Start(), so a changed header or map is in place before a client can look at it.
    if (configure)
        configure(*server);
    std::string error;
    EXPECT_TRUE(server->Start(&error)) << error;
    server->StartThread();
    EXPECT_TRUE(WaitFor([&] { return server->Published(); }, 5000));
    return *server;
}

platform::AcqServerStandin&
ClientTest::Connected(const std::function<void(platform::AcqServerStandin&)>& configure,
                      platform::StandinOptions options)
{
    auto& s = StartServer(configure, options);
    EXPECT_EQ(ZT_InitClientEx3(0, 0, 99), 1);
    // gtest evaluates the streamed part on failure only, so front() is not called on an empty
    // list.
    EXPECT_TRUE(Messages().empty()) << Messages().front();
    return s;
}

std::vector<platform::AcqServerStandin::Command> ClientTest::CommandsSince(size_t mark) const
{
    auto all = server->ReceivedCommands();
    // The mark is clamped to the list: with 3 commands and a mark of 5 the result is empty.
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(mark, all.size())), all.end()};
}

std::string HandleValue()
{
    return platform::Registry::GetString(platform::RegRoot::HKCU, platform::acq::kServerKey,
                                         platform::acq::kHandleValue)
        .value_or("");
}

bool SetServerValue(const char* name, const std::string& value)
{
    return platform::Registry::SetString(platform::RegRoot::HKCU, platform::acq::kServerKey, name, value);
}

bool WaitFor(const std::function<bool()>& condition, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The condition is checked before the time, so it gets one try even with ms = 0.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::vector<uint8_t> ShmBytes(const char* base)
{
    const int fd = ::shm_open(platform::acq::ShmName(base).c_str(), O_RDONLY, 0);
    if (fd < 0)
        return {};
    struct stat st { };
    std::vector<uint8_t> bytes;
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        bytes.resize(static_cast<size_t>(st.st_size));
        // A short read gives an empty result rather than bytes padded with zeros.
        if (::pread(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
            bytes.clear();
    }
    ::close(fd);
    return bytes;
}

bool ShmExists(const char* base)
{
    struct stat st { };
    const std::string name = platform::acq::ShmName(base);
    return ::stat(("/dev/shm" + name).c_str(), &st) == 0;
}

int32_t IntAt(const std::vector<uint8_t>& bytes, size_t at)
{
    // Past the end the result is 0; in a block of 260 bytes the last offset that is read is 256.
    return at + 4 <= bytes.size() ? platform::acq::LoadLE32(bytes.data() + at) : 0;
}

}  // namespace clienttest
