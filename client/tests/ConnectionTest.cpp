/*
 * Checks how a client comes and goes: registering and unregistering, a server that cannot be found
 * or started, shared memory whose header does not fit it, and the symbols the library exports. The
 * tests prepare the key store or the server's maps, initialise a client and compare its return
 * value, the exact messages and what the server received. An initialisation that returns 0 has two
 * meanings: after a failed start there is no client, while after a failed map there is one that
 * can be asked for records and has to be closed.
 */
#include "client/tests/ClientFixture.h"

#include "platform/Registry.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace clienttest {
namespace {

using platform::AcqServerStandin;
using ::testing::ElementsAre;

// The offset counts bytes, with the command code at 0, so 4 is the first argument and 8 the
// second.
int32_t Int(const AcqServerStandin::Command& c, size_t at) { return IntAt(c.bytes, at); }

TEST_F(ClientTest, ConnectRegistersWithTheServerAndCloseUnregisters)
{
    auto& s = StartServer();
    // The arguments are client type, list window and main window. Three different numbers show
    // which of them ends up where.
    ASSERT_EQ(ZT_InitClientEx3(5, 77, 99), 1);
    ASSERT_EQ(s.Clients().size(), 1u);
    EXPECT_EQ(s.Clients()[0].clientType, 5);
    EXPECT_EQ(s.Clients()[0].mainWnd, 99u);
    EXPECT_EQ(s.Clients()[0].listWnd, 0u);  // the list window argument is not used

    auto cmds = s.ReceivedCommands();
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(cmds[0].size, 260u);
    // The whole register block: code 1, type 5 and window 99, all else zero, so the 77 of the list
    // window may not appear. Setting single bytes is enough because the integers are little-endian
    // and below 256.
    std::vector<uint8_t> expected(260, 0);
    expected[0] = 1;
    expected[4] = 5;
    expected[8] = 99;
    EXPECT_EQ(cmds[0].bytes, expected);

    ZT_CloseClient();
    cmds = s.ReceivedCommands();
    ASSERT_EQ(cmds.size(), 2u);
    // 43 is the unregister command. It names the client by its main window at offset 8, with 0 at
    // offset 4.
    EXPECT_EQ(cmds[1].code, 43);
    EXPECT_EQ(Int(cmds[1], 4), 0);
    EXPECT_EQ(Int(cmds[1], 8), 99);
    EXPECT_TRUE(s.Clients().empty());
    EXPECT_TRUE(Messages().empty());

    // Without a client everything is quiet and gives its default.
    ZT_CloseClient();
    // In and out: the room in the buffer goes in, the number of records comes back. It starts at
    // 10 so that the 0 below must have been written by the call.
    int32_t n = 10;
    ZT_TimeStampStructure buf[10];
    ZT_GetTimeStampStructures(&n, buf);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(ZT_SendCommand(0), 0);
    EXPECT_EQ(s.ReceivedCommands().size(), 2u);
    EXPECT_TRUE(Messages().empty());
}

// The order matters at the server: register, unregister with the first client's window 10,
// register again. One client, the second, is left at the end.
TEST_F(ClientTest, InitialisingAgainUnregistersTheFirstClientBeforeTheSecondRegisters)
{
    auto& s = StartServer();
    ASSERT_EQ(ZT_InitClientEx2(1, 10), 1);
    ASSERT_EQ(ZT_InitClient(2, 555), 1);
    auto cmds = s.ReceivedCommands();
    ASSERT_EQ(cmds.size(), 3u);
    EXPECT_EQ(cmds[0].code, 1);
    EXPECT_EQ(cmds[1].code, 43);
    EXPECT_EQ(Int(cmds[1], 8), 10);
    EXPECT_EQ(cmds[2].code, 1);
    EXPECT_EQ(Int(cmds[2], 4), 2);
    EXPECT_EQ(Int(cmds[2], 8), 0);  // ZT_InitClient gives no main window
    EXPECT_EQ(Int(cmds[2], 12), 0);  // and its list window is not used
    ASSERT_EQ(s.Clients().size(), 1u);
    EXPECT_EQ(s.Clients()[0].clientType, 2);
}

// A server that cannot be found or started: the reason reaches the user, and the client that
// never registered goes without an unregister.
TEST_F(ClientTest, FailedStartReportsItsReasonAndSendsNothing)
{
    struct Case {
        const char* path;  // nullptr: no Path value
        const char* message;
    };
    // A program that keeps running without ever becoming a server.
    const std::string silent = env.folder() + "silent server";
    {
        // The inner scope closes the file before it is run: the script has to be written out
        // completely, and Linux refuses to execute a file that is still open for writing.
        std::ofstream script(silent);
        // Sleeps for 5 seconds, longer than the 3 the library waits, so the program is still
        // running when the wait gives up. With exec the sleep takes over the shell's process
        // instead of becoming a second one.
        script << "#!/bin/sh\nexec sleep 5\n";
    }
    ASSERT_EQ(::chmod(silent.c_str(), 0755), 0);
    const std::string silentMessage =
        "Could not start the server \"" + silent + "\": the program did not open its window within 3 seconds";
    // No Path value and an empty one count as the same. The cases hold plain pointers, so the
    // strings built above must outlive the loop.
    const Case cases[] = {
        {nullptr, "Could not find server path"},
        {"", "Could not find server path"},
        {"/opt/Osterlin/server", "Please start the server first"},
        {"/nonexistent/osterlin server",
         "Could not start the server \"/nonexistent/osterlin server\": No such file or directory"},
        // A program that ends at once: one message that names it, and no more.
        {"/bin/true",
         "Could not start the server \"/bin/true\": the program ended at once with exit status 0"},
        {silent.c_str(), silentMessage.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path ? c.path : "(none)");
        // A new key store for each case, so no Path is left over from the one before; its
        // constructor also empties the message list.
        ClientEnv local;
        if (c.path) {
            ASSERT_TRUE(SetServerValue(platform::acq::kPathValue, c.path));
        }
        EXPECT_EQ(ZT_InitClientEx3(0, 0, 1), 0);
        EXPECT_THAT(Messages(), ElementsAre(c.message));
        // No client is left behind.
        EXPECT_EQ(ZT_SendCommand(1), 0);
        // Sending without a client adds no message, so the one from the failed start remains
        // alone.
        EXPECT_EQ(Messages().size(), 1u);
    }
}

TEST_F(ClientTest, StaleHandleLeadsToTheStartAttemptAndCreatesTheKeys)
{
    // A handle that belongs to no running server is not an error of its own: the library goes on
    // to start one and reports the missing path.
    ASSERT_TRUE(SetServerValue(platform::acq::kHandleValue, "123456789"));
    EXPECT_EQ(ZT_InitClient(0, 0), 0);
    EXPECT_THAT(Messages(), ElementsAre("Could not find server path"));

    // Nothing is written to this key store by the test, so the key found below was created by the
    // initialisation itself.
    ClientEnv fresh;  // no key at all
    EXPECT_EQ(ZT_InitClient(0, 0), 0);
    EXPECT_TRUE(platform::Registry::KeyExists(platform::RegRoot::HKCU, "Software\\Zentor\\Server\\General"));
}

// A values file of the server's key that cannot be read hides "Path": the message names that
// file and why, and the file is left as it was.
TEST_F(ClientTest, AnUnreadableKeyStoreFileIsNamedInsteadOfAMissingPath)
{
    // Each file stands where the values file should be. Simply reading some of them would not end:
    // opening a FIFO waits for a writer, and /dev/zero has no end. The reason has to be found from
    // the kind and size of the file first.
    const struct {
        const char* what;
        std::function<bool(const std::string&)> make;
        const char* reason;
    } cases[] = {
        {"FIFO", [](const std::string& f) { return ::mkfifo(f.c_str(), 0600) == 0; },
         "it is not a regular file"},
        {"folder", [](const std::string& f) { return ::mkdir(f.c_str(), 0700) == 0; },
         "it is not a regular file"},
        {"link to a device", [](const std::string& f) { return ::symlink("/dev/zero", f.c_str()) == 0; },
         "it is a symbolic link"},
        {"huge file",
         [](const std::string& f) {
             // Creates an empty file and extends it to one byte over the limit of 64 * 1024 * 1024
             // = 67108864. No data is written, so the case is quick.
             std::ofstream {f};
             return ::truncate(f.c_str(), 64 * 1024 * 1024 + 1) == 0;
         },
         "it is larger than 67108864 bytes"},
        {"garbage",
         [](const std::string& f) {
             // Contains a readable Path entry on purpose: it must not be picked out of a file that
             // is refused as a whole.
             std::ofstream(f) << "\x8f\x01\xfe Path=/usr/bin/server\n";
             return true;
         },
         "it is not a values file of the key store"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClientEnv local;
        // Creates the folders and the values file through the key store itself. The unlink below
        // then succeeds only if the path put together here is the real one.
        ASSERT_TRUE(SetServerValue(platform::acq::kPathValue, "/usr/bin/server"));
        const std::string file = local.folder() + "reg/HKCU/Software/Zentor/Server/General/%values";
        ASSERT_EQ(::unlink(file.c_str()), 0);
        ASSERT_TRUE(c.make(file));
        struct stat before { };
        // lstat looks at the link itself, where stat would follow it to the device.
        ASSERT_EQ(::lstat(file.c_str(), &before), 0);
        EXPECT_EQ(ZT_InitClientEx3(0, 0, 1), 0);
        EXPECT_THAT(Messages(),
                    ElementsAre("Could not read the server path from the file " + file + ": " + c.reason));
        struct stat after { };
        ASSERT_EQ(::lstat(file.c_str(), &after), 0);
        // Mode, inode and size together show that the file was neither replaced by a new one nor
        // written over with another length.
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_size, before.st_size);
    }
}

TEST_F(ClientTest, RefusesHeadersThatWouldReadOutsideTheMap)
{
    // The setup changes one part of the server's maps before it starts. In the header, offset 12
    // is the record size, 16 the capacity and 20 the offset of the ring.
    struct Case {
        const char* what;
        std::function<void(AcqServerStandin&)> setup;
        const char* message;
    };
    // Built once and kept alive for the loop, as the cases only hold pointers into these strings.
    const std::string mapError = "Cannot map MMF: error " + std::to_string(EINVAL);
    const std::string parsError = "Cannot map pars MMF: error " + std::to_string(EINVAL);
    const Case cases[] = {
        {"capacity 0", [](AcqServerStandin& s) { s.SetHeaderInt(16, 0); }, mapError.c_str()},
        {"negative capacity", [](AcqServerStandin& s) { s.SetHeaderInt(16, -1); }, mapError.c_str()},
        {"offset past the map", [](AcqServerStandin& s) { s.SetHeaderInt(20, 0x7FFFFFF0); },
         mapError.c_str()},
        {"negative offset", [](AcqServerStandin& s) { s.SetHeaderInt(20, -64); }, mapError.c_str()},
        {"ring one record too long", [](AcqServerStandin& s) { s.SetHeaderInt(16, 65537); },
         mapError.c_str()},
        {"record size 8", [](AcqServerStandin& s) { s.SetHeaderInt(12, 8); }, mapError.c_str()},
        {"capacity times size overflows 32 bits",
         [](AcqServerStandin& s) {
             // 0x10000 * 0x10000 is 2^32, which is 0 in 32 bits and would look like a ring that
             // fits. The check has to calculate in a wider type.
             s.SetHeaderInt(12, 0x10000);
             s.SetHeaderInt(16, 0x10000);
         },
         mapError.c_str()},
        {"map shorter than a header",
         [](AcqServerStandin& s) { s.SetDataMapBytes(std::vector<uint8_t>(51, 0)); }, mapError.c_str()},
        {"parameter map one byte short",
         [](AcqServerStandin& s) {
             s.SetParsMapBytes(std::vector<uint8_t>(platform::acq::kParsMapSize - 1, 0));
         },
         parsError.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Messages().clear();
        StartServer(c.setup);
        EXPECT_EQ(ZT_InitClientEx3(0, 0, 3), 0);
        EXPECT_THAT(Messages(), ElementsAre(c.message));
        // The client stays; its readers have nothing to read.
        server->AppendFrame(100, {0x4001, 0x4402});
        int32_t n = 4;
        ZT_TimeStampStructure buf[4];
        ZT_GetTimeStampStructures(&n, buf);
        // Only a refused data map promises no records. With the parameter map at fault the data
        // map can still be in use, which the next test looks at.
        if (std::string(c.message) == mapError) {
            EXPECT_EQ(n, 0);
        }
        // The client closes before its server goes, and the next case starts with new maps under
        // the same names.
        ZT_CloseClient();
        server.reset();
    }
}

// The return value 0 reports the missing parameter map, yet the two words of the appended frame
// arrive as two records.
TEST_F(ClientTest, MissingParameterMapKeepsTheDataMapUsable)
{
    platform::StandinOptions options;
    options.noPars = true;
    StartServer({}, options);
    EXPECT_EQ(ZT_InitClientEx3(0, 0, 3), 0);
    EXPECT_THAT(Messages(), ElementsAre("Cannot open pars MMF: error " + std::to_string(ENOENT)));
    server->AppendFrame(100, {0x4001, 0x4402});
    int32_t n = 4;
    ZT_TimeStampStructure buf[4];
    ZT_GetTimeStampStructures(&n, buf);
    EXPECT_EQ(n, 2);
}

// Three failing sends, two messages: the third one, from a setter, stays silent. The limit belongs
// to the client, so a new initialisation starts the count again.
TEST_F(ClientTest, AtMostTwoBoxesPerClient)
{
    auto& s = Connected();
    s.Stop();
    EXPECT_EQ(ZT_SendCommand(0), 0);
    EXPECT_EQ(ZT_SendCommand(1), 0);
    ZT_SetGain(1, 2);
    EXPECT_EQ(Messages(), std::vector<std::string>(2, "Cannot send command to server. Server is closed?"));
}

// Only the ZT_ family and the message hook leave the library.
TEST(ClientExports, TheLibraryExportsOnlyItsCFunctions)
{
    // Lists the defined dynamic symbols, those another program can link to. The quotes keep a
    // library path with spaces in one piece.
    const std::string command = std::string("nm -D --defined-only '") + ZENT_CLIENT_LIBRARY + "'";
    FILE* p = ::popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[512];
    std::vector<std::string> names;
    while (std::fgets(line, sizeof line, p)) {
        char type = 0;
        // A line reads address, type, name. The address is skipped and not counted, so a full
        // match gives 2; the width of 399 leaves room for the terminating zero.
        char name[400] = {};
        if (std::sscanf(line, "%*s %c %399s", &type, name) == 2)
            names.push_back(name);
    }
    const int status = ::pclose(p);
    if (status != 0)
        GTEST_SKIP() << "nm is not available";
    for (const std::string& name : names)
        EXPECT_TRUE(name.rfind("ZT_", 0) == 0 || name == "ZentClient_SetMessageSink") << name;
    // Without these the loop above would also pass on an empty list.
    for (const char* name : {"ZT_InitClient", "ZT_GetTimeStampStructures", "ZT_GetPC", "ZT_LoadConfiguration",
                             "ZT_SetMEAPreampNumDIChans", "ZT_IsLongWaveMode"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
}

}  // namespace
}  // namespace clienttest
