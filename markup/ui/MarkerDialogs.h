#pragma once
// The marker and occurrence dialogs: define or edit a marker, capture its key, enter one
// occurrence, choose the marker the Find commands look for. They gather and check values;
// the document applies them. The providers put them behind the document's dialog seams.

#include "markup/model/DocumentServices.h"
#include "markup/model/OccurrenceDialogs.h"

#include <QDialog>
#include <QLineEdit>

#include <functional>
#include <optional>
#include <string>

class CMarker;
class CVidarraDoc;
class CZentColorPicker;
class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

// Message for coordinates outside the tracking space; (0, 0) is never stored as an occurrence.
inline constexpr const char* kCoordinatesOutOfRange =
    "Please enter X from 0 to 1023 and Y from 0 to 767 (not both 0).";

// Captures one key, without its modifiers, as a virtual-key number.
class CHotKeyEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CHotKeyEdit(QWidget* parent = nullptr);
    // -1: no key.
    void SetKey(int vk);
    int GetKey() const { return m_key; }

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    int m_key = -1;
};

class CAssignKeyDlg : public QDialog {
    Q_OBJECT
public:
    CAssignKeyDlg(int key, QWidget* parent = nullptr);
    void accept() override;
    int m_key;
    CHotKeyEdit* m_hotKey;
};

class CMarkerDlg : public QDialog {
    Q_OBJECT
public:
    // marker: the marker to edit, or null for a new one.
    CMarkerDlg(CVidarraDoc* doc, CMarker* marker, QWidget* parent = nullptr);
    // Fills the controls; the caller sets the define mode before.
    void OnInitDialog();
    // OK: reads and checks the controls; closes only when every check passes.
    void accept() override;
    void OnGenerate();
    void OnTypeChanged(int index);
    void OnChangeKey();

    // What the Change... button opens: the current key in, the new one out (nothing: cancelled).
    std::function<std::optional<int>(int)> m_assignKey;

    int m_typeIndex = 0;
    std::string m_name = "New Marker";
    std::string m_comment;
    int m_startEventId = -1;
    int m_endEventId = -1;
    int m_key = 0;
    bool m_show = true;
    uint32_t m_color = 255;
    bool m_generate = false;
    bool m_defineMode = false;
    std::string m_keyName;
    CMarker* m_marker;

    QRadioButton* m_types[7];
    QLineEdit* m_nameEdit;
    QPlainTextEdit* m_commentEdit;
    QLineEdit* m_startEdit;
    QLineEdit* m_endEdit;
    QLineEdit* m_keyEdit;
    QPushButton* m_changeKey;
    QCheckBox* m_showCheck;
    CZentColorPicker* m_colorPicker;
    QPushButton* m_generateButton;

private:
    bool ReadControls();
    void FillControls();
    void SetDefaultName();
    void UpdateEndEnabled();
    CVidarraDoc* m_doc;
};

class CMarkerOccDlg : public QDialog {
    Q_OBJECT
public:
    // mode 0 adds, 1 edits.
    CMarkerOccDlg(CVidarraDoc* doc, CMarker* marker, int mode, QWidget* parent = nullptr);
    void OnInitDialog();
    void accept() override;

    double m_time = 0.0;
    double m_endTime = 0.0;
    int16_t m_value1 = 0;
    int16_t m_value2 = 0;
    int m_mode;

    QComboBox* m_markers;
    QLineEdit* m_timeEdit;
    QLineEdit* m_endEdit;
    QLineEdit* m_value1Edit;
    QLineEdit* m_value2Edit;
    QLabel* m_value1Label;
    QLabel* m_value2Label;
    QLabel* m_endLabel;
    QLabel* m_endSecs;

private:
    CVidarraDoc* m_doc;
    CMarker* m_marker;
};

class CFindMarkerDlg : public QDialog {
    Q_OBJECT
public:
    CFindMarkerDlg(CVidarraDoc* doc, QWidget* parent = nullptr);
    void OnInitDialog();
    void accept() override;

    bool m_follow = false;
    int m_chosen = -1;
    QCheckBox* m_useSelected;
    QComboBox* m_markers;

private:
    CVidarraDoc* m_doc;
};

// The occurrence and Find Marker dialogs behind the document's seam.
class CMarkupOccurrenceDialogsQt : public IOccurrenceDialogs {
public:
    bool Offers(Dialog dialog) const override;
    bool MarkerOccDialog(CVidarraDoc& doc, CMarker& marker, bool edit, OccurrenceDlgData& data) override;
    bool FindMarkerDialog(CVidarraDoc& doc, bool& followsSelection, int& findMarker) override;
    // The Tools and Looping dialogs (OccurrenceToolDialogs.h).
    std::optional<ShiftChoice> ShiftDialog(CVidarraDoc& doc, const std::string& marker) override;
    std::optional<SnapToChoice> SnapToDialog(CVidarraDoc& doc, const std::string& marker,
                                             const std::string& target) override;
    std::optional<InterpMissingChoice> InterpMissingDialog(CVidarraDoc& doc,
                                                           const std::string& marker) override;
    std::optional<IntervalOpsChoice> IntervalOpsDialog(CVidarraDoc& doc) override;
    void LoopingIntervalDialog(CVidarraDoc& doc) override;
};

// The marker, generation, zones and levels dialogs behind the document's services seam.
class CMarkupMarkerServicesQt : public IDocumentServices {
public:
    bool Offers(Dialog dialog) const override;
    std::optional<MarkerDlgData> MarkerDialog(CVidarraDoc& doc, CMarker* marker, bool option) override;
    // The generation dialogs and the zones and levels editors.
    void ZoneEditorForMarker(CVidarraDoc& doc, CMarker& marker) override;
    void LevelEditor(CVidarraDoc& doc) override;
    void ZonesEditor(CVidarraDoc& doc) override;
    bool GenerateMarkerOccurrences(CVidarraDoc& doc, CMarker& marker) override;
    bool GenerateIntervalOccurrences(CVidarraDoc& doc, CMarker& marker) override;
};
