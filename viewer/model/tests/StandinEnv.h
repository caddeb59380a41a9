#pragma once
// For the viewer's tests against the stand-in acquisition server: a runtime folder, key store
// and shm names of the test's own, the library's boxes recorded, and on request the stand-in
// server in this process.
#include "client/ZentClient.h"
#include "platform/AcqServerLink.h"
#include "platform/AcqServerStandin.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vistrel {

// What the library showed in its boxes since the environment was made.
inline std::vector<std::string>& LibraryMessages()
{
    static std::vector<std::string> messages;
    return messages;
}

class StandinEnv {
public:
    StandinEnv()
    {
        char tmpl[] = "/tmp/zv-XXXXXX";
        EXPECT_NE(::mkdtemp(tmpl), nullptr);
        folder = std::string(tmpl) + "/";
        ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
        ::setenv("ZENT_REGISTRY_ROOT", (folder + "reg").c_str(), 1);
        ::setenv("ZENT_SHM_PREFIX", ("zvt" + std::to_string(::getpid()) + "-").c_str(), 1);
        LibraryMessages().clear();
        ZentClient_SetMessageSink([](const char*, const char* text) { LibraryMessages().push_back(text); });
    }
    ~StandinEnv()
    {
        ZT_CloseClient();
        server.reset();
        ZentClient_SetMessageSink(nullptr);
        ::shm_unlink(platform::acq::ShmName(platform::acq::kServerLockBase).c_str());
        ::shm_unlink(platform::acq::ShmName(platform::acq::kStartLockBase).c_str());
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    StandinEnv(const StandinEnv&) = delete;
    StandinEnv& operator=(const StandinEnv&) = delete;

    // Starts the server and waits until it has published its handle.
    platform::AcqServerStandin& StartServer(platform::StandinOptions options = {})
    {
        options.path = ZENT_STANDIN_PROGRAM;
        server = std::make_unique<platform::AcqServerStandin>(options);
        std::string error;
        EXPECT_TRUE(server->Start(&error)) << error;
        server->StartThread();
        for (int i = 0; i < 500 && !server->Published(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return *server;
    }

    std::string folder;
    std::unique_ptr<platform::AcqServerStandin> server;
};

}  // namespace vistrel
