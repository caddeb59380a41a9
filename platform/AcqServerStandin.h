#pragma once
// A stand-in for the outside acquisition server: it publishes "Handle" and "Path", owns the
// data and parameter maps and answers command blocks on its socket, as the client library
// needs and nothing more. In walk mode it writes the strobed tracking words of a random walk
// at 30 frames a second; in test mode the test appends records itself.
//
// Start() does everything up to listening and writes "Path"; the serving loop (Serve(), or
// the thread of StartThread()) writes "Handle" after the handle delay, answers requests and
// writes the walk. Stop() unpublishes, closes and removes the socket and both maps.
#include "platform/WalkingAnimal.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {

// Which shm object a server made (device and inode), so it removes only its own.
struct ShmIdentity {
    unsigned long dev = 0;
    unsigned long ino = 0;
};

struct StandinOptions {
    enum class Mode { Walk, Test };
    Mode mode = Mode::Test;
    int trackingMode = 2;  // 1..9
    int whichDI = 1;  // 2 sets bit 15 of every word
    uint32_t seed = 1;
    int handleDelayMs = 0;
    bool noPars = false;
    int32_t version = 120;  // of the data map; an older one gets its shorter parameter map
    std::string logFile;
    std::string path;  // published as "Path"; empty: this executable
};

// Parses the program's options ("/Automation" is accepted and ignored); false with the
// offending text in *bad.
[[nodiscard]] bool ParseStandinOptions(const std::vector<std::string>& args, StandinOptions* out,
                                       std::string* bad);

class AcqServerStandin {
public:
    struct Command {
        int32_t code = -1;  // -1 when the request was too short to hold one
        uint32_t size = 0;
        std::vector<uint8_t> bytes;
    };
    struct ClientEntry {
        int32_t clientType = 0;
        uint32_t mainWnd = 0;
        uint32_t listWnd = 0;
    };
    struct Position {
        int x = 0, y = 0;
    };

    explicit AcqServerStandin(StandinOptions options = {});
    ~AcqServerStandin();
    AcqServerStandin(const AcqServerStandin&) = delete;
    AcqServerStandin& operator=(const AcqServerStandin&) = delete;

    // Before Start(): the data map's layout and whole bytes (for damaged-map tests).
    void SetDataLayout(int32_t recordSize, int32_t capacity, int32_t offset0 = 64);
    void SetDataMapBytes(std::vector<uint8_t> bytes);
    void SetParsMapBytes(std::vector<uint8_t> bytes);
    // Any time; before Start() they are applied when the maps are filled.
    void SetHeaderInt(size_t offset, int32_t v);
    void SetParamInt(size_t offset, int32_t v);
    void SetParamText(size_t offset, const std::string& text);

    // Steps 1 to 4 of the start and "Path"; false with the reason in *error.
    [[nodiscard]] bool Start(std::string* error);
    // Runs the serving loop on a thread of its own (tests).
    void StartThread();
    // The serving loop; returns when Wake() was called (or a signal wrote to WakeFd()).
    void Serve();
    void Wake();
    int WakeFd() const { return m_wakeWrite; }
    void Stop();

    uint32_t Id() const { return m_id; }
    bool Published() const { return m_published.load(); }

    void AppendRecord(int8_t type, uint64_t ts, int16_t channel, uint16_t unit);
    void AppendFrame(uint64_t ts, const std::vector<uint16_t>& words);
    void SetRecordsWritten(int32_t n);
    int32_t RecordsWritten() const;

    std::vector<Command> ReceivedCommands() const;
    std::vector<ClientEntry> Clients() const;

    // The walk's words of one frame for a tracking mode and the position it came from.
    static std::vector<uint16_t> WalkWords(int trackingMode, int whichDI, int x, int y, int motion);

private:
    using WalkState = WalkingAnimal;
    void FillMaps();
    void HandleConnection(int fd);
    void RecordCommand(Command c);
    void WriteFrame(int64_t k);
    void Publish(int32_t count);
    void Unpublish();

    StandinOptions m_options;
    uint32_t m_id = 0;
    std::string m_dataName, m_parsName, m_socketPath;
    int32_t m_recordSize = 128, m_capacity = 65536, m_offset0 = 64;
    std::vector<uint8_t> m_dataBytes, m_parsBytes;  // set for damaged-map tests
    std::vector<std::pair<size_t, int32_t>> m_headerInts;
    std::vector<std::pair<size_t, std::string>> m_params;
    uint8_t* m_data = nullptr;
    size_t m_dataSize = 0;
    uint8_t* m_pars = nullptr;
    size_t m_parsSize = 0;
    ShmIdentity m_dataMade, m_parsMade;
    int m_lock = -1;  // held from Start() to Stop(): one server at a time
    int m_listen = -1;
    int m_wakeRead = -1, m_wakeWrite = -1;
    bool m_started = false;
    std::atomic<bool> m_published {false};
    std::thread m_thread;
    mutable std::mutex m_mutex;  // received list, client table, map writes
    std::vector<Command> m_received;
    std::vector<ClientEntry> m_clients;
    WalkState m_walk;
};

}  // namespace platform
