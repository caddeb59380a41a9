#pragma once
// The object graph of an acquisition set-up built from definition records:
// devices, their sources, data pools, source-to-source connections with a
// channel map, and source-to-pool connections. Entries are owned by their
// maps; the links between them are plain pointers that every add and remove
// keeps consistent (a source has at most one input connection).

#include "records/DataWriter.h"

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct TopologySource;
struct SourceConnection;
struct PoolConnection;

struct TopologyDevice {
    uint16_t id = 0;
    uint16_t value1 = 0;  // DevDef bytes 4-5
    uint16_t value2 = 0;  // DevDef bytes 6-7
    std::string name;  // raw bytes as stored
    std::list<TopologySource*> sources;
};

struct TopologySource {
    uint8_t id = 0;
    uint8_t dataType = 0;  // type code of the source's data records
    uint16_t value = 0;  // SrcDef bytes 12-13
    uint16_t channelCount = 0;
    std::string name;
    TopologyDevice* device = nullptr;
    SourceConnection* input = nullptr;
    std::list<SourceConnection*> outputs;
    std::list<PoolConnection*> poolConnections;
};

struct TopologyDataPool {
    uint8_t value8 = 0;  // DataPoolDef byte 5
    uint8_t id = 0;
    uint32_t value32 = 0;  // DataPoolDef bytes 8-11
    std::string name;
    std::list<PoolConnection*> connections;
};

// Which channel of the from-source feeds which channel of the to-source.
class ChannelMap {
public:
    // Builds the map from a SrcCxnDef record; false (map unchanged) when the
    // record's channel pairs do not fit its destination channel count.
    bool SetFromRecord(const KDPRecordView& record);
    void SetLinear(uint16_t count, uint16_t offset);
    // Maps source channel i to min(offset + i - 1, destination count); false
    // (map empty) when a channel would map to destination 0.
    bool SetDefault();
    // Pairs of 16-bit (source channel, destination channel) values, `words`
    // 16-bit words of them. A destination of 0 or above the destination
    // count refuses the whole set: false, map unchanged.
    bool SetFromPairs(uint16_t sourceCount, uint16_t destinationCount, uint16_t words, const uint8_t* pairs);

    uint16_t SourceCount() const { return m_sourceCount; }
    uint16_t DestinationCount() const { return m_destinationCount; }
    uint16_t Offset() const { return m_offset; }
    const std::map<uint16_t, uint16_t>& Map() const { return m_map; }
    // Index d - 1 holds the source channel feeding destination d, 0 for none.
    const std::vector<uint16_t>& Reverse() const { return m_reverse; }

private:
    uint16_t m_sourceCount = 0;
    uint16_t m_destinationCount = 0;
    uint16_t m_offset = 1;
    std::map<uint16_t, uint16_t> m_map;
    std::vector<uint16_t> m_reverse;
};

struct SourceConnection {
    uint16_t sourceChannelCount = 0;  // bytes 10-11
    uint16_t destinationChannelCount = 0;  // bytes 14-15
    uint16_t channelOffset = 0;  // bytes 12-13
    uint16_t value = 0;  // bytes 8-9
    TopologySource* from = nullptr;
    TopologySource* to = nullptr;
    ChannelMap channelMap;
};

struct PoolConnection {
    uint8_t value8 = 0;  // byte 5
    uint16_t value16 = 0;  // bytes 8-9
    TopologySource* source = nullptr;
    TopologyDataPool* pool = nullptr;
};

class ZentTopology : public DataWriter {
public:
    ZentTopology() = default;
    ~ZentTopology() override;
    ZentTopology(const ZentTopology&) = delete;
    ZentTopology& operator=(const ZentTopology&) = delete;

    // Acts on definition records (types 10 to 15); see the .cpp for results.
    bool Write(const KDPRecordView& record) override;
    void Finish() override { }

    void RemoveDevice(uint16_t id);
    void RemoveSource(uint8_t id);
    void RemoveDataPool(uint8_t id);
    void RemoveSourceConnection(uint8_t from, uint8_t to);
    void RemovePoolConnection(uint8_t source, uint8_t pool);

    // Read access, in ascending key order.
    const std::map<uint16_t, TopologyDevice>& Devices() const { return m_devices; }
    const std::map<uint8_t, TopologySource>& Sources() const { return m_sources; }
    const std::map<uint8_t, TopologyDataPool>& DataPools() const { return m_pools; }
    const std::map<std::pair<uint8_t, uint8_t>, SourceConnection>& SourceConnections() const
    {
        return m_sourceConnections;
    }
    const std::map<std::pair<uint8_t, uint8_t>, PoolConnection>& PoolConnections() const
    {
        return m_poolConnections;
    }
    bool Changed() const { return m_changed; }

private:
    bool WriteDevDef(const KDPRecordView& r);
    bool WriteSrcDef(const KDPRecordView& r);
    bool WriteDataPoolDef(const KDPRecordView& r);
    bool WriteSrcCxnDef(const KDPRecordView& r);
    bool WriteDataPoolCxnDef(const KDPRecordView& r);

    std::map<uint16_t, TopologyDevice> m_devices;
    std::map<uint8_t, TopologySource> m_sources;
    std::map<uint8_t, TopologyDataPool> m_pools;
    std::map<std::pair<uint8_t, uint8_t>, SourceConnection> m_sourceConnections;
    std::map<std::pair<uint8_t, uint8_t>, PoolConnection> m_poolConnections;
    bool m_changed = false;
};
