/*
 * Declares five modal-style dialogs that share one pattern: a document pointer taken in the
 * constructor, an OnInitDialog step for setup, and an accept override that handles confirmation.
 * Four of them carry a choice struct from the model headers as a public member, while the looping
 * dialog holds plain mode integers. The widget pointers are public too, so code outside a dialog
 * can read or drive its controls. No destructor is declared, so destroying a dialog does not
 * delete the document.
 */
#pragma once
// The Tools and Looping dialogs: interval operations, shift, snap-to, interpolation of missing
// occurrences with its periodicity statistics, and the looping interval.

#include "markup/model/OccurrenceDialogs.h"
#include "markup/model/OccurrenceTools.h"

#include <QDialog>

// Only pointers to these types appear below, so declarations are enough; code that uses their
// members needs the full headers.
class CMarker;
class CVidarraDoc;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QRadioButton;

class CIntervalOpsDlg : public QDialog {
    Q_OBJECT
public:
    CIntervalOpsDlg(CVidarraDoc* doc, QWidget* parent = nullptr);
    void OnInitDialog();
    void ApplyTexts();
    void accept() override;

    IntervalOpsChoice m_choice;
    QComboBox* m_intervals;
    QComboBox* m_targets;
    QRadioButton* m_invalidate;
    QRadioButton* m_remove;
    QCheckBox* m_negate;

private:
    CVidarraDoc* m_doc;
};

class CShiftDlg : public QDialog {
    Q_OBJECT
public:
    CShiftDlg(CVidarraDoc* doc, QWidget* parent = nullptr);
    void OnInitDialog();
    void ShowMarkerTimes();
    void ApplyEnabling();
    void accept() override;

    ShiftChoice m_choice;
    QComboBox* m_marker;
    QComboBox* m_reference;
    QLineEdit* m_firstTime;
    QLineEdit* m_lastTime;
    QLineEdit* m_range;
    QLineEdit* m_amount;
    QLineEdit* m_target;
    QLineEdit* m_occurrence;
    QRadioButton* m_modes[3];

private:
    CVidarraDoc* m_doc;
};

class CSnapToDlg : public QDialog {
    Q_OBJECT
public:
    CSnapToDlg(CVidarraDoc* doc, QWidget* parent = nullptr);
    void OnInitDialog();
    void ApplyEnabling();
    void accept() override;

    SnapToChoice m_choice;
    QComboBox* m_marker;
    QComboBox* m_target;
    QRadioButton* m_directions[3];
    QCheckBox* m_independent;

private:
    CVidarraDoc* m_doc;
};

class CInterpMissingDlg : public QDialog {
    Q_OBJECT
public:
    CInterpMissingDlg(CVidarraDoc* doc, QWidget* parent = nullptr);
    void OnInitDialog();
    void ApplyEnabling();
    // The periodicity statistics of the chosen marker at the current tolerance.
    void ComputeStatistics();
    void accept() override;

    InterpMissingChoice m_choice;
    // These belong to one marker and one tolerance, so a change to either makes them out of date.
    PeriodicityStats m_stats;
    QComboBox* m_marker;
    QRadioButton* m_periodic;
    QRadioButton* m_frameTimes;
    QRadioButton* m_hold;
    QRadioButton* m_linear;
    QCheckBox* m_newMarker;
    QLineEdit* m_tolerance;
    QListWidget* m_statsList;
    QListWidget* m_gapList;

private:
    const CMarker* Chosen() const;
    CVidarraDoc* m_doc;
};

class CLoopIntervalDlg : public QDialog {
    Q_OBJECT
public:
    CLoopIntervalDlg(CVidarraDoc* doc, QWidget* parent = nullptr);
    void OnInitDialog();
    void FillOccurrences();
    void ApplyEnabling();
    void accept() override;

    // Both settings have defaults, so a new dialog starts from the entire file and the nearest
    // occurrence until other values are assigned.
    int m_mode = LOOP_ENTIRE_FILE;
    int m_occurrenceChoice = LOOP_NEAREST;
    QRadioButton* m_modes[3];
    QRadioButton* m_choices[2];
    QComboBox* m_marker;
    QComboBox* m_occurrences;
    QLineEdit* m_start;
    QLineEdit* m_end;

private:
    CVidarraDoc* m_doc;
};
