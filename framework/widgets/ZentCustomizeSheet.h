#pragma once
// The Customize sheet of the main frame's command bars: toolbars shown, keyboard shortcuts,
// options, and the Run Menu page when the frame enables it.
#include <QDialog>
#include <QPointer>

#include <utility>
#include <vector>

class CZentMainFrame;
class QAction;
class QCheckBox;
class QKeySequenceEdit;
class QListWidget;
class QToolBar;

class CZentCustomizeSheet : public QDialog {
    Q_OBJECT
public:
    explicit CZentCustomizeSheet(CZentMainFrame* frame);
    // Takes over what the user chose.
    void Apply();
    void SetToolbarShown(int index, bool shown);

private:
    CZentMainFrame* m_frame;
    QListWidget* m_bars = nullptr;
    std::vector<QPointer<QToolBar>> m_toolbars;
    std::vector<std::pair<QPointer<QAction>, QKeySequenceEdit*>> m_edits;
    QCheckBox* m_textBelow = nullptr;
};
