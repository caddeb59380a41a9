#pragma once
// The two dialogs that fill a new marker's occurrences: evenly spaced times or another marker's
// times, and intervals from markers or an interval list file.

#include "markup/model/OccurrenceGeneration.h"

#include <QDialog>

class CVidarraDoc;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CAutoGenMarkerOccsDlg : public QDialog {
    Q_OBJECT
public:
    CAutoGenMarkerOccsDlg(CVidarraDoc* doc, QWidget* parent = nullptr);
    // Lists the markers and fills the boxes from m_choice.
    void OnInitDialog();
    void accept() override;
    void ApplyEnabling();

    AutoGenMarkerChoice m_choice;
    QComboBox* m_markers;
    QRadioButton* m_fromMarker;
    QRadioButton* m_periodic;
    QLineEdit* m_first;
    QLineEdit* m_rate;
    QLineEdit* m_count;

private:
    CVidarraDoc* m_doc;
};

class CAutoGenIntervalsDlg : public QDialog {
    Q_OBJECT
public:
    CAutoGenIntervalsDlg(CVidarraDoc* doc, QWidget* parent = nullptr);
    void OnInitDialog();
    void accept() override;
    void ApplyEnabling();
    void OnBrowse();

    AutoGenIntervalsChoice m_choice;
    QComboBox* m_span;
    QComboBox* m_marker1;
    QComboBox* m_marker2;
    QLineEdit* m_startOffset;
    QLineEdit* m_endOffset;
    QLabel* m_startLabel;
    QLabel* m_endLabel;
    QLabel* m_startUnit;
    QLabel* m_endUnit;
    QLabel* m_marker1Label;
    QLabel* m_marker2Label;
    QLabel* m_fileLabel;
    QLineEdit* m_file;
    QPushButton* m_browse;

private:
    CVidarraDoc* m_doc;
    QString m_endLabelText;
};
