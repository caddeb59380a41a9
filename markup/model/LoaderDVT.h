#pragma once
// Loader of the tracking text files (.dvt) the tracking filter writes beside a video: one line
// per frame with its number, its time in seconds and up to three positions, or one position
// and a motion value. The lines become a Frame marker and coordinate and motion markers.

#include "markup/model/DataLoader.h"

#include <cstdint>
#include <string>
#include <string_view>

class CLoaderDVT : public CDataLoader {
public:
    explicit CLoaderDVT(CVidarraDoc* document) : CDataLoader(document) { }

    [[nodiscard]] bool Load(const std::string& path, bool loadEvents, bool loadData,
                            bool checkFrequency) override;
    int64_t GetFileLength() override { return m_fileLength; }
    // The markers the file's layout makes.
    int GetEventTypeCount() const override { return m_eventTypes; }

private:
    int64_t m_fileLength = -1;
    int m_eventTypes = 0;
};

// Makes the document create this loader for files that are neither .zqx nor .nex.
void RegisterDvtLoader();

namespace dvt {

// One data line as read by the layout of the file's first data line.
struct FrameRecord {
    int32_t frame = 0;
    double seconds = 0.0;
    int32_t v[6] = {};  // x1, y1, x2, y2, x3, y3 (or x, y, motion)
};

// The number of integer fields after the time for a first line with this many commas; -1
// for a comma count no layout has.
int ValuesForCommas(int commas);

// Reads "frame, time[, v...]" as the C library's "%d, %lf, %d..." would: blanks before each
// number are skipped, each comma must follow its number at once. False when fewer than
// 2 + values fields are read or the time is not finite.
bool ParseLine(std::string_view line, int values, FrameRecord& out);

}  // namespace dvt

namespace dvtmsg {
inline constexpr const char* CannotOpen = "Cannot open data file!";
inline constexpr const char* CannotParse = "Unable to parse DVT file - quitting";
inline constexpr const char* ReadError =
    "Read error in .DVT file!\nLine : \"%s\"\nThe data from the .DVT file may be incomplete.";
inline constexpr const char* ReadFailed = "Read error in .DVT file %s: %s\nThe file could not be read to its end.";
inline constexpr const char* ZeroBytes =
    "The .DVT file holds zero bytes from line %lld on, where its text should be.\nOnly the lines before "
    "them were read.";
inline constexpr const char* Correcting = "Correcting markers from dvt import by %.4f secs";
}  // namespace dvtmsg
