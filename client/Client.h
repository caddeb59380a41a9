#pragma once
// The one client of the process: connection to the acquisition server, its two read-only
// maps and the command block. Internal to the library.
#include <cstddef>
#include <cstdint>
#include <string>

namespace zentclient {

class CClient {
public:
    static constexpr size_t kBlockSize = 1536;
    static constexpr size_t kErrorTextSize = 256;

    CClient();
    // Closes the maps; the unregister command is Destroy's, so a failed start can skip it.
    virtual ~CClient();
    CClient(const CClient&) = delete;
    CClient& operator=(const CClient&) = delete;

    int32_t Connect();
    int32_t OpenMaps();
    int32_t SendData(const uint8_t* block, uint32_t size, char* errorText);
    int32_t SendCommand(int32_t mode);
    int32_t SendSizedCommand(uint32_t size);
    void ReportToList(const std::string& text);
    void ReportError(const std::string& text);

    // Clears the first size bytes of the block and writes the code; the block is then sent
    // with that size by SendCommand (any mode but 0 and 1).
    void BeginCommand(int32_t code, uint32_t size = 260);
    void PutInt(size_t at, int32_t v);

    // The header copy's fields, checked at OpenMaps.
    int32_t Version() const;
    int32_t RecordSize() const;
    int32_t Capacity() const;
    int32_t Offset0() const;
    // The reader's position lives in the header copy's records-written field.
    int32_t LastRead() const;
    void SetLastRead(int32_t v);
    // Live counters of the data map; false without a data view or when the map was cut under
    // the read (the server is then lost, as below).
    [[nodiscard]] bool LiveWritten(int32_t* value);
    [[nodiscard]] bool LiveCounter(int32_t* value);
    // An int32 of the parameter map; 0 without a parameter view or when the map was cut under
    // the read.
    int32_t Param(size_t at);
    // Copies n bytes at offset at of a map; false as above.
    [[nodiscard]] bool ReadData(void* to, size_t at, size_t n);
    [[nodiscard]] bool ReadPars(void* to, size_t at, size_t n);

    // Another process may cut a shared object while it is viewed, and touching a page past its
    // new end kills the caller (SIGBUS). So before each read the map must still hold what a read
    // touches; one that does not is a lost server: told once, both views given up, and nothing
    // more shown by this client. False when the read must not happen. The map can still be cut
    // between the check and the read: the reads above survive that and lose the server too.
    bool DataMapHolds();
    bool ParsMapHolds();

    int32_t errorBoxCount = 0;
    int dataMapHandle = -1;
    int parsMapHandle = -1;
    uint32_t serverWnd = 0;
    uint32_t listWnd = 0;
    uint32_t mainWnd = 0;
    uint8_t commandBlock[kBlockSize] = {};
    uint32_t filledSize = 260;  // size of the last block filled, for a resend
    char dataMapName[256] = {};
    char parsMapName[256] = {};
    const uint8_t* dataView = nullptr;
    size_t dataViewSize = 0;
    size_t dataExtent = 0;  // bytes of the data map a read may touch: header and ring
    const uint8_t* parsView = nullptr;
    size_t parsViewSize = 0;
    uint8_t header[52] = {};
    int32_t clientType = -1;
    bool serverHung = false;  // the last send found a server that took no request in time
    bool serverLost = false;  // a map was cut under the client

private:
    bool MapHolds(int fd, size_t needed, const char* name);
    bool CutUnderRead(int fd, size_t needed, const char* name);
    void LoseServer(const char* text);
    void UnmapViews();
};

// The current client, or null.
CClient* Current();
int32_t StartClient(int32_t clientType, uint32_t listWnd, uint32_t mainWnd);
// Destroys the current client; with unregister it first sends code 43.
void DestroyCurrent(bool unregister);

}  // namespace zentclient
