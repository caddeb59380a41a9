#pragma once
// The one client of the process: connection to the acquisition server, its two read-only
// maps and the command block. Internal to the library.
#include "platform/SharedObjectRead.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zentclient {

class CClient {
public:
    static constexpr size_t kBlockSize = 1536;
    static constexpr size_t kErrorTextSize = 256;

    CClient();
    // Closes the maps; the unregister command is Destroy's, so a failed start can skip it.
    virtual ~CClient();
    // Closes both maps and forgets their views and header.
    void CloseMaps();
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
    // Copies n bytes at offset at of the parameter map; false as above.
    [[nodiscard]] bool ReadPars(void* to, size_t at, size_t n);
    // The same n bytes in the client's own buffer, valid until the next call; null as above. One
    // read for a table of blocks, rather than one for each of its fields.
    [[nodiscard]] const uint8_t* ParsSpan(size_t at, size_t n);
    // Records the server may write into the ring before it publishes their count. The stand-in
    // publishes one video frame's tracking words at a time, at most 6 records; 16 leaves room for
    // a server whose batches are a little larger, and costs a reader that fell a whole ring behind
    // 16 of the ring's 65,536 records.
    static constexpr int64_t kUnpublishedRecords = 16;
    // Copies the ring records from first up to end (record numbers, as the written count counts
    // them), then hands those still whole to take, in order: a record the server may have
    // overwritten during the copy (its slot reached by the count published after the copy plus
    // kUnpublishedRecords) is dropped and counted in *dropped. False when the map was cut under
    // the read. The records pass through the client's own buffer, so what take does with the
    // caller's memory is the caller's alone.
    [[nodiscard]] bool ReadRecords(int64_t first, int64_t end, int64_t* dropped,
                                   const std::function<void(const uint8_t*)>& take);

    // Another process may cut a shared object at any moment. The maps are read through their
    // descriptors, so a cut never faults; but before each read the map must still hold what a
    // read touches, and one that does not is a lost server: told once, both views given up, and
    // nothing more shown by this client. False when the read must not happen. A cut between the
    // check and the read makes the read come up short, and loses the server too.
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
    // A view is a map whose size was checked at OpenMaps; it is read through its handle.
    bool dataView = false;
    size_t dataViewSize = 0;
    size_t dataExtent = 0;  // bytes of the data map a read may touch: header and ring
    bool parsView = false;
    size_t parsViewSize = 0;
    uint8_t header[52] = {};
    int32_t clientType = -1;
    bool serverHung = false;  // the last send found a server that took no request in time
    bool serverLost = false;  // a map was cut under the client

private:
    bool MapHolds(int fd, size_t needed, const char* name);
    // Loses the server after a read that did not get its bytes; always false.
    bool ReadFailed(ReadStatus how, int fd, size_t needed, const char* name);
    bool LoadCounter(size_t at, int32_t* value);
    void LoseServer(const char* text);
    void DropViews();
    bool ReadData(void* to, size_t at, size_t n);

    std::vector<uint8_t> m_records;  // runs of ring records on their way to the caller
    std::vector<uint8_t> m_parsSpan;  // a span of the parameter map on its way to a getter
};

// The current client, or null.
CClient* Current();
int32_t StartClient(int32_t clientType, uint32_t listWnd, uint32_t mainWnd);
// Destroys the current client; with unregister it first sends code 43.
void DestroyCurrent(bool unregister);

}  // namespace zentclient
