#pragma once
// The project file (.vkj): a data-record container with the project's global data,
// its marker definitions, their occurrences and the level and zone points.

#include "markup/model/DataLoader.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

class ByteSink;
class KDPFileWriter;

class CLoaderVKJ : public CDataLoader {
public:
    // Fixed layout of the two Var payloads.
    static constexpr size_t kGlobalDataSize = 1792;
    static constexpr size_t kMarkerDefinitionSize = 1308;
    static constexpr size_t kTextFieldSize = 512;
    // Source ids are 8 bits wide and the project needs three of its own.
    static constexpr int kMaxMarkers = 252;
    // Device ids of the sources.
    static constexpr uint16_t kGlobalDevice = 10000;
    static constexpr uint16_t kPerMarkerDevice = 10001;
    static constexpr uint16_t kMarkerDevice = 10002;

    explicit CLoaderVKJ(CVidarraDoc* document);

    // Writes the document to path (through a temporary file renamed over it at the end).
    // True only when the whole file was written; every failure shows a message. askOverwrite
    // false: the caller has already asked about replacing an existing file (or need not).
    [[nodiscard]] bool Save(const std::string& path, bool askOverwrite = true);
    // The data paths are stored whole or not at all: false, with a message naming the path,
    // when one is longer than its field holds.
    [[nodiscard]] static bool DataPathsFit(const std::string& neuralPath, const std::string& videoPath);
    // Writes the four creator records; false after the first failed one (message shown).
    [[nodiscard]] bool WriteCreatorConfig(ByteSink& out, KDPFileWriter& writer);
    // Writes the project's records into a stream (Save without the file around it).
    [[nodiscard]] bool WriteProject(ByteSink& out);

    // Reads a project into the document; the three flags are not used.
    [[nodiscard]] bool Load(const std::string& path, bool loadEvents, bool loadData,
                            bool checkFrequency) override;
    // Restores the selection and the displayed window from the last project read.
    void ApplyViewState();

    const std::array<uint8_t, kGlobalDataSize>& GetGlobalData() const { return m_globalData; }

    // Text as stored in a 512-byte field: UTF-8 cut to at most 511 bytes on a
    // character boundary. Text read from a field: up to the first zero byte, as
    // UTF-8 when valid, else as Latin-1.
    static std::string FitTextField(const std::string& text, size_t maxBytes = kTextFieldSize - 1);
    static std::string DecodeTextField(const uint8_t* bytes, size_t size);

private:
    std::array<uint8_t, kGlobalDataSize> m_globalData {};
    // The project file a save is writing, named in its write errors.
    std::string m_savePath;
};
