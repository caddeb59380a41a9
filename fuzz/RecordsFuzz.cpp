// The data-record reader as the project loader reads containers: from the file, each record
// through the state machine with topology and order validation, its value formatted. The
// file is read twice, through a small moving window and through one whole-file window: both
// must hand out the same records.
#include "fuzz/FuzzSupport.h"
#include "records/DataFileReader.h"
#include "records/KDPDictionaries.h"
#include "records/KDPStateMachine.h"

#include <string>

namespace {

// The records handed out, in order (their bytes), after going through the whole read path.
std::string ReadAll(const std::string& path, uint32_t windowSize, size_t fileSize)
{
    ZT2FileReader reader(path, windowSize);
    KDPStateMachine machine(true, true);
    std::string records;
    while (KDPRecordView r = reader.ReadNext()) {
        FUZZ_CHECK(r.RecordSize() <= fileSize - records.size());
        records.append(reinterpret_cast<const char*>(r.data()), r.RecordSize());
        machine.Write(r);
        KDPParamDictionary::FormatValue(r);
    }
    machine.GetTimestampFrequency(0);
    machine.GetValidatorState();
    for (const auto& [id, s] : machine.GetTopology().Sources())
        if (s.input) {
            FUZZ_CHECK(s.input->to == &s);
        }
    return records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzzsupport::ProcessFolder() + "input.ktd";
    FUZZ_CHECK(fuzzsupport::WriteBytes(path, data, size));
    const std::string windowed = ReadAll(path, 8192, size);
    const std::string whole = ReadAll(path, 0, size);
    FUZZ_CHECK(windowed == whole);
    // Records are read back to back from the start.
    FUZZ_CHECK(whole.compare(0, whole.size(), reinterpret_cast<const char*>(data), whole.size()) == 0);
    return 0;
}
