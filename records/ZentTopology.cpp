/*
 * Turns definition records into linked map entries: Write picks a handler by type, and the handler
 * reads an action byte, where 0 adds or updates and 1 removes. The links point straight at map
 * values, which works because std::map keeps an element's address until it is erased; removals
 * therefore detach an entry from its neighbours before erasing it. Removing a device takes its
 * sources along, and removing a source or pool takes its connections. Write returns true for a
 * removal even when the id is unknown, but false when a record merely updates an existing
 * connection, which also leaves m_changed as it was.
 */
#include "records/ZentTopology.h"

#include "records/DeviceCatalog.h"

#include <algorithm>

namespace {
std::string PayloadName(const KDPRecordView& r)
{
    return r.PayloadReader().ZeroTerminated(0, r.PayloadSize());
}

// Compares addresses, not contents, and does nothing when the item is not in the list.
template <typename T> void Unlink(std::list<T*>& list, T* item) { list.remove(item); }
}  // namespace

// ---- ChannelMap ----------------------------------------------------------

bool ChannelMap::SetFromRecord(const KDPRecordView& r)
{
    // A nonzero offset takes precedence over any pairs in the payload. Without one, differing
    // channel counts always use the pairs: n = 4, m = 2 and no words gives an empty map, two zeros
    // in the reverse table and a true result. Equal counts, or m = 0, without words fall back to
    // one-to-one from offset 1.
    uint16_t n = r.U16(10), o = r.U16(12), m = r.U16(14), w = r.Words();
    if (o != 0) {
        SetLinear(n, o);
        return true;
    }
    if (m != 0 && m != n)
        return SetFromPairs(n, m, w, r.Payload());
    if (w == 0) {
        SetLinear(n, 1);
        return true;
    }
    return SetFromPairs(n, m, w, r.Payload());
}

// Both counts become the given count, so channels shifted past the end pile up on the last
// destination.
void ChannelMap::SetLinear(uint16_t count, uint16_t offset)
{
    m_sourceCount = count;
    m_destinationCount = count;
    m_offset = offset;
    SetDefault();
}

bool ChannelMap::SetDefault()
{
    m_map.clear();
    m_reverse.assign(m_destinationCount, 0);
    for (uint32_t i = 1; i <= m_sourceCount; ++i) {
        // With count 4 and offset 3, channels 1 to 4 map to 3, 4, 4, 4. The reverse table keeps
        // the last writer, so destination 4 reports source 4 and destinations 1 and 2 report 0.
        // The 32-bit arithmetic keeps a large offset from wrapping before the clamp, and the
        // 32-bit counter lets the loop end at a count of 65535.
        uint32_t d = std::min<uint32_t>(uint32_t {m_offset} + i - 1, m_destinationCount);
        if (d == 0) {
            m_map.clear();
            return false;
        }
        m_map[static_cast<uint16_t>(i)] = static_cast<uint16_t>(d);
        m_reverse[d - 1] = static_cast<uint16_t>(i);
    }
    return true;
}

bool ChannelMap::SetFromPairs(uint16_t sourceCount, uint16_t destinationCount, uint16_t words,
                              const uint8_t* pairs)
{
    // Pairs are gathered in a local map and the members are assigned only after all have passed,
    // which is what leaves the object unchanged on refusal.
    std::map<uint16_t, uint16_t> map;
    // A pair takes two words, so an odd trailing word is ignored.
    for (uint32_t k = 0; k < words / 2u; ++k) {
        uint16_t s = bytecodec::Load<uint16_t>(pairs + 4 * k);
        uint16_t d = bytecodec::Load<uint16_t>(pairs + 4 * k + 2);
        if (d == 0 || d > destinationCount)
            return false;
        map.emplace(s, d);  // the first pair of a source channel wins
    }
    m_sourceCount = sourceCount;
    m_destinationCount = destinationCount;
    m_offset = 0;
    m_map = std::move(map);
    // Walking the map in ascending source order means the highest source wins a shared
    // destination: pairs (1,3) and (2,3) with three destinations give the reverse table 0, 0, 2.
    m_reverse.assign(destinationCount, 0);
    for (const auto& [s, d] : m_map)
        m_reverse[d - 1] = s;
    return true;
}

// ---- ZentTopology --------------------------------------------------------

ZentTopology::~ZentTopology()
{
    m_poolConnections.clear();
    m_sourceConnections.clear();
    m_pools.clear();
    m_sources.clear();
    m_devices.clear();
}

bool ZentTopology::Write(const KDPRecordView& record)
{
    if (!record)
        return false;
    switch (record.Type()) {
    case KDP_DevDef:
        return WriteDevDef(record);
    case KDP_SrcDef:
        return WriteSrcDef(record);
    case KDP_DataPoolDef:
        return WriteDataPoolDef(record);
    case KDP_SrcCxnDef:
        return WriteSrcCxnDef(record);
    case KDP_DataPoolCxnDef:
        return WriteDataPoolCxnDef(record);
    default:
        return false;
    }
}

bool ZentTopology::WriteDevDef(const KDPRecordView& r)
{
    uint16_t id = r.U16(8);
    switch (r.U8(10)) {
    case 1:
        RemoveDevice(id);
        return true;
    case 0: {
        // Updating in place keeps the list of sources, so a device first created as a placeholder
        // by WriteSrcDef gets its real name and values here without losing its links.
        TopologyDevice& d = m_devices[id];
        d.id = id;
        d.value1 = r.U16(4);
        d.value2 = r.U16(6);
        d.name = PayloadName(r);
        m_changed = true;
        return true;
    }
    default:
        return false;
    }
}

bool ZentTopology::WriteSrcDef(const KDPRecordView& r)
{
    uint8_t id = r.Source();
    switch (r.U8(9)) {
    case 1:
        RemoveSource(id);
        return true;
    case 0: {
        TopologySource& s = m_sources[id];
        s.id = id;
        s.dataType = r.U8(8);
        s.value = r.U16(12);
        s.channelCount = r.U16(14);
        s.name = PayloadName(r);
        uint16_t deviceId = r.DeviceId();
        // Relinking happens only when the device differs; otherwise a repeated definition would
        // list the source twice.
        if (!s.device || s.device->id != deviceId) {
            // A source may arrive before its device. A placeholder is then created, named from the
            // catalog or "Unknown", so that a source stored here always has a device.
            auto found = m_devices.find(deviceId);
            if (found == m_devices.end()) {
                TopologyDevice d;
                d.id = deviceId;
                const DeviceInfo* info = DeviceCatalog::Instance().Find(deviceId);
                d.name = info ? info->name : "Unknown";
                found = m_devices.emplace(deviceId, std::move(d)).first;
            }
            if (s.device)
                Unlink(s.device->sources, &s);
            s.device = &found->second;
            s.device->sources.push_back(&s);
        }
        m_changed = true;
        return true;
    }
    default:
        return false;
    }
}

bool ZentTopology::WriteDataPoolDef(const KDPRecordView& r)
{
    uint8_t id = r.U8(6);
    switch (r.U8(4)) {
    case 1:
        RemoveDataPool(id);
        return true;
    case 0: {
        TopologyDataPool& p = m_pools[id];
        p.id = id;
        p.value8 = r.U8(5);
        p.value32 = r.U32(8);
        p.name = PayloadName(r);
        m_changed = true;
        return true;
    }
    default:
        return false;
    }
}

bool ZentTopology::WriteSrcCxnDef(const KDPRecordView& r)
{
    uint8_t a = r.U8(6), b = r.U8(7);
    switch (r.U8(4)) {
    case 1:
        RemoveSourceConnection(a, b);
        return true;
    case 0: {
        // The map is built before anything is looked up or removed, so a refused record leaves
        // existing connections untouched.
        ChannelMap map;
        if (!map.SetFromRecord(r))
            return false;  // pairs outside the table: refused
        auto present = m_sourceConnections.find({a, b});
        // The endpoints are the key, so an update changes values and map only and the links stay
        // valid.
        if (present != m_sourceConnections.end()) {
            SourceConnection& c = present->second;
            c.value = r.U16(8);
            c.sourceChannelCount = r.U16(10);
            c.channelOffset = r.U16(12);
            c.destinationChannelCount = r.U16(14);
            c.channelMap = std::move(map);
            return false;
        }
        // Both ends must already exist; unlike a missing device, a missing source gets no
        // placeholder.
        auto from = m_sources.find(a), to = m_sources.find(b);
        if (from == m_sources.end() || to == m_sources.end())
            return false;
        // A source has one input: an earlier connection into b goes first, in full.
        if (SourceConnection* old = to->second.input)
            RemoveSourceConnection(old->from->id, old->to->id);
        // The new entry is created only after any earlier input is gone, so setting the input
        // below overwrites no live link.
        SourceConnection& c = m_sourceConnections[{a, b}];
        c.value = r.U16(8);
        c.sourceChannelCount = r.U16(10);
        c.channelOffset = r.U16(12);
        c.destinationChannelCount = r.U16(14);
        c.channelMap = std::move(map);
        c.from = &from->second;
        c.to = &to->second;
        c.from->outputs.push_back(&c);
        c.to->input = &c;
        m_changed = true;
        return true;
    }
    default:
        return false;
    }
}

bool ZentTopology::WriteDataPoolCxnDef(const KDPRecordView& r)
{
    uint8_t s = r.U8(6), p = r.U8(7);
    switch (r.U8(4)) {
    case 1:
        RemovePoolConnection(s, p);
        return true;
    case 0: {
        // As with source connections, a known pair is updated without relinking, and a new one
        // needs both its source and its pool to exist.
        auto present = m_poolConnections.find({s, p});
        if (present != m_poolConnections.end()) {
            present->second.value8 = r.U8(5);
            present->second.value16 = r.U16(8);
            return false;
        }
        auto source = m_sources.find(s);
        auto pool = m_pools.find(p);
        if (source == m_sources.end() || pool == m_pools.end())
            return false;
        PoolConnection& c = m_poolConnections[{s, p}];
        c.value8 = r.U8(5);
        c.value16 = r.U16(8);
        c.source = &source->second;
        c.pool = &pool->second;
        c.source->poolConnections.push_back(&c);
        c.pool->connections.push_back(&c);
        m_changed = true;
        return true;
    }
    default:
        return false;
    }
}

void ZentTopology::RemoveDevice(uint16_t id)
{
    auto it = m_devices.find(id);
    if (it == m_devices.end())
        return;
    // The ids are copied first because RemoveSource unlinks each source from the very list being
    // walked. Sources then go in reverse order of linking.
    std::vector<uint8_t> sources;
    for (TopologySource* s : it->second.sources)
        sources.push_back(s->id);
    for (auto s = sources.rbegin(); s != sources.rend(); ++s)
        RemoveSource(*s);
    m_devices.erase(id);
    m_changed = true;
}

void ZentTopology::RemoveSource(uint8_t id)
{
    auto it = m_sources.find(id);
    if (it == m_sources.end())
        return;
    TopologySource& s = it->second;
    // Copied for the same reason: RemoveSourceConnection shrinks the outputs list.
    std::vector<uint8_t> outputs;
    for (SourceConnection* c : s.outputs)
        outputs.push_back(c->to->id);
    for (auto o = outputs.rbegin(); o != outputs.rend(); ++o)
        RemoveSourceConnection(id, *o);
    // Tested after the outputs are gone: a source connected to itself has had its input cleared by
    // then, so that connection is not removed twice.
    if (s.input)
        RemoveSourceConnection(s.input->from->id, id);
    std::vector<uint8_t> pools;
    for (PoolConnection* c : s.poolConnections)
        pools.push_back(c->pool->id);
    for (auto p = pools.rbegin(); p != pools.rend(); ++p)
        RemovePoolConnection(id, *p);
    // The device stays even when this was its last source.
    if (s.device)
        Unlink(s.device->sources, &s);
    m_sources.erase(it);
    m_changed = true;
}

void ZentTopology::RemoveDataPool(uint8_t id)
{
    auto it = m_pools.find(id);
    if (it == m_pools.end())
        return;
    // Only the connections go with the pool; the sources they came from remain.
    std::vector<uint8_t> sources;
    for (PoolConnection* c : it->second.connections)
        sources.push_back(c->source->id);
    for (auto s = sources.rbegin(); s != sources.rend(); ++s)
        RemovePoolConnection(*s, id);
    m_pools.erase(id);
    m_changed = true;
}

void ZentTopology::RemoveSourceConnection(uint8_t from, uint8_t to)
{
    auto it = m_sourceConnections.find({from, to});
    if (it == m_sourceConnections.end())
        return;
    // Both ends must drop the pointer before the erase below destroys the connection, or they
    // would keep a dangling link.
    SourceConnection* c = &it->second;
    if (c->from)
        Unlink(c->from->outputs, c);
    if (c->to && c->to->input == c)
        c->to->input = nullptr;
    m_sourceConnections.erase(it);
    m_changed = true;
}

void ZentTopology::RemovePoolConnection(uint8_t source, uint8_t pool)
{
    auto it = m_poolConnections.find({source, pool});
    if (it == m_poolConnections.end())
        return;
    // The source and the pool each list this connection, so it is taken out of both lists before
    // it is erased.
    PoolConnection* c = &it->second;
    if (c->source)
        Unlink(c->source->poolConnections, c);
    if (c->pool)
        Unlink(c->pool->connections, c);
    m_poolConnections.erase(it);
    m_changed = true;
}
