#pragma once
// The frame's docking panes by docking id, and the active one. The frame's pane operations
// (adding, docking, showing, hiding, linking, finding, removing) live in PaneRegistry.cpp.
#include "framework/widgets/ZentPane.h"

#include <QRect>
#include <QSize>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QString;

// Rectangle in which a never-docked pane floats: centred on the frame's client, 20 pixels
// wider than the default width, top kept at 10 or more.
QRect FloatingPaneRect(QSize defaultSize, QRect frameClient);

class CZentPaneRegistry {
public:
    CZentPaneRegistry() = default;
    CZentPaneRegistry(const CZentPaneRegistry&) = delete;
    CZentPaneRegistry& operator=(const CZentPaneRegistry&) = delete;

    // Takes the pane; a pane already under the id is deleted.
    void Link(uint32_t id, std::unique_ptr<CZentPane> pane);
    // Hands the pane back to the caller (null when it is not here); it stops being active.
    std::unique_ptr<CZentPane> Take(const CZentPane* pane);
    // Hands every pane back at once, so deleting them cannot reach a half-emptied map.
    std::map<uint32_t, std::unique_ptr<CZentPane>> TakeAll();

    CZentPane* FindByDockingId(uint32_t id) const;
    CZentPane* FindByKind(int kind) const;
    CZentPane* FindByTitle(const QString& title) const;
    CZentPane* FindByViewClass(const CZentViewClass* viewClass) const;
    // The first pane, in docking-id order, the test holds for.
    CZentPane* FindIf(const std::function<bool(const CZentPane&)>& test) const;
    bool Contains(uint32_t id) const { return m_panes.count(id) != 0; }
    bool Empty() const { return m_panes.empty(); }
    size_t Size() const { return m_panes.size(); }
    // A copy of the ids and panes, for walks during which handlers may add or remove panes.
    std::map<uint32_t, CZentPane*> Snapshot() const;

    CZentPane* GetActive() const { return m_pActive; }
    void SetActive(CZentPane* pane) { m_pActive = pane; }
    int GetCounter() const { return m_nCounter; }
    void SetCounter(int counter) { m_nCounter = counter; }
    // The next docking id: 101, 102, ... past every id handed out or loaded.
    uint32_t NextId() { return uint32_t(100 + ++m_nCounter); }

private:
    // The panes are owned here through std::unique_ptr. Their docks are the frame's children
    // (Qt ownership); a pane holds its dock and windows only through guarded pointers, so a
    // dock deleted first leaves the pane nothing to delete twice.
    std::map<uint32_t, std::unique_ptr<CZentPane>> m_panes;
    CZentPane* m_pActive = nullptr;
    int m_nCounter = 0;
};
