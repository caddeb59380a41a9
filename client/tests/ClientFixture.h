#pragma once
// Each test gets its own runtime folder, key store and shm prefix, a recording message sink
// and, on request, a stand-in server in this process.
#include "client/ZentClient.h"
#include "platform/AcqServerLink.h"
#include "platform/AcqServerStandin.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace clienttest {

std::vector<std::string>& Messages();

// A short private folder (socket paths must fit into 108 bytes), set as the runtime folder,
// with the key store below it and a shm prefix of its own; removed at the end.
class ClientEnv {
public:
    ClientEnv();
    ~ClientEnv();
    const std::string& folder() const { return m_folder; }

private:
    std::string m_folder;
};

class ClientTest : public ::testing::Test {
protected:
    void TearDown() override;
    // Starts a test-mode server in this process after configure() set it up.
    platform::AcqServerStandin&
    StartServer(const std::function<void(platform::AcqServerStandin&)>& configure = {},
                platform::StandinOptions options = {});
    // Starts a server and connects a client with main window 99; fails the test otherwise.
    platform::AcqServerStandin&
    Connected(const std::function<void(platform::AcqServerStandin&)>& configure = {},
              platform::StandinOptions options = {});
    // Commands the server received after the ones it had at the mark.
    std::vector<platform::AcqServerStandin::Command> CommandsSince(size_t mark) const;

    ClientEnv env;
    std::unique_ptr<platform::AcqServerStandin> server;
};

std::string HandleValue();
bool SetServerValue(const char* name, const std::string& value);
// Waits up to ms for the condition, checking every 10 ms.
bool WaitFor(const std::function<bool()>& condition, int ms);
// The bytes of a shm object of this test's prefix; empty when it does not exist.
std::vector<uint8_t> ShmBytes(const char* base);
bool ShmExists(const char* base);
int32_t IntAt(const std::vector<uint8_t>& bytes, size_t at);

}  // namespace clienttest
