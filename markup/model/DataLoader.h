#pragma once
// Base of every loader that brings a data file into a markup project.

#include <cstdint>
#include <string>

class CVidarraDoc;

class CDataLoader {
public:
    explicit CDataLoader(CVidarraDoc* document) : m_document(document) { }
    virtual ~CDataLoader() = default;
    CDataLoader(const CDataLoader&) = delete;
    CDataLoader& operator=(const CDataLoader&) = delete;

    // Shows its own message for every failure and returns false; never throws.
    [[nodiscard]] virtual bool Load(const std::string& path, bool loadEvents, bool loadData,
                                    bool checkFrequency) = 0;
    // Fills the channel's cache with samples first..end-1 (first -1: the whole cache from 0)
    // and records the window in the channel.
    virtual void ReadAnalogWindow(int /*channelIndex*/, int32_t /*firstSample*/, int32_t /*endSample*/) { }
    virtual int ReadAllAnalog() { return 0; }
    virtual int64_t GetFileLength() { return -1; }
    // The kinds of events the file holds (what becomes its markers), as read by the last Load,
    // also when it made no markers.
    virtual int GetEventTypeCount() const { return 0; }

    CVidarraDoc* GetDocument() const { return m_document; }

protected:
    // Length of an open file (what GetFileLength answers for the file last loaded), -1 unknown.
    static int64_t LengthOfOpenFile(int fd);

    CVidarraDoc* m_document;
};
