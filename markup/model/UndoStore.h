#pragma once
// The document's undo stack: one snapshot file per step in the program's Temp folder.

#include <cstdint>
#include <list>
#include <string>
#include <vector>

class CVidarraDoc;
class CMarker;

enum UndoKind : int {
    UK_ADD_MARKER = 1,
    UK_EDIT_PROJECT_INFO = 2,
    UK_REMOVE_MARKER = 3,
    UK_EDIT_MARKER = 4,
    UK_ADD_OCCURRENCE = 5,
    UK_EDIT_OCCURRENCE = 6,
    UK_REMOVE_OCCURRENCE = 7,
    UK_REMOVE_ALL_OCCURRENCES = 8,
    UK_INVALIDATE_WAVEFORMS = 9,
    UK_MARK_ALL_VALID = 10,
};

const char* GetUndoKindText(int kind);

class CUndoStore {
public:
    explicit CUndoStore(CVidarraDoc* document);
    ~CUndoStore();
    CUndoStore(const CUndoStore&) = delete;
    CUndoStore& operator=(const CUndoStore&) = delete;

    // Records a step for marker (not used by kinds 2, 9, 10). For kind 1 the marker has
    // already been added; the step remembers it, and undo removes exactly it.
    void Push(int kind, CMarker* marker);
    // Kind 1 for several markers added at once (an import); nothing when the list is empty.
    void PushAddedMarkers(const std::vector<CMarker*>& markers);
    bool Undo();
    bool CanUndo() const { return !m_kinds.empty(); }
    std::string GetUndoText() const;
    void Clear();

    // Writes (store) the snapshot of kind into bytes, or reads it back from bytes and applies it.
    // Reading checks the whole snapshot first and changes nothing when it is incomplete.
    bool Serialize(int kind, bool store, std::vector<uint8_t>& bytes, CMarker* marker);

    int GetStepCount() const { return static_cast<int>(m_kinds.size()); }
    const std::list<std::string>& GetFileNames() const { return m_fileNames; }

private:
    bool WriteStep(int kind, const std::vector<uint8_t>& bytes);
    // Marks the snapshot being read as incomplete; the step is then kept.
    bool Damaged()
    {
        m_restoreDamaged = true;
        return false;
    }

    CVidarraDoc* m_document;
    std::list<int> m_kinds;  // newest first
    std::list<std::string> m_fileNames;  // same order
    std::list<size_t> m_fileSizes;  // bytes written to each file, same order
    std::vector<CMarker*> m_pendingAdded;  // markers of the kind-1 step being written
    bool m_restoreDamaged = false;
};
