// The client library over whatever the server's maps hold: a stand-in server in this process
// publishes the input as its data and parameter maps, the library connects through its real
// road (registry, socket, shm), then every reader polls while the live count moves and every
// getter runs. Nothing may read outside a map or write outside a caller's buffer. The input's
// layout is in ClientReads.h.
#include "fuzz/ClientReads.h"
#include "platform/AcqServerStandin.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::SetUpClientProcess();
    fuzzsupport::ClientInput in;
    if (!fuzzsupport::ParseClientInput(data, size, in))
        return 0;

    platform::AcqServerStandin server;
    server.SetDataMapBytes(std::vector<uint8_t>(in.dataMap, in.dataMap + in.dataSize));
    std::vector<uint8_t> pars(in.parsSize, 0);
    std::copy(in.parsMap, in.parsMap + in.parsBytes, pars.begin());
    server.SetParsMapBytes(std::move(pars));
    std::string error;
    if (!server.Start(&error))
        fuzzsupport::Fail(error.c_str(), __FILE__, __LINE__);
    server.StartThread();
    while (!server.Published())
        std::this_thread::sleep_for(std::chrono::microseconds(100));

    (void)ZT_InitClientEx3(0, 0, 1);
    for (int32_t w : in.written) {
        server.SetHeaderInt(platform::acq::kWrittenAt, w);
        fuzzsupport::PollAllReaders(in.capacity);
    }
    fuzzsupport::CallAllGetters();
    ZT_InitDataTransfer();
    fuzzsupport::PollAllReaders(in.capacity);
    ZT_CloseClient();
    server.Stop();
    return 0;
}
