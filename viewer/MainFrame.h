#pragma once
// Vistrel's main frame: the view in the middle, the control bar docked left, the motion chart
// along the bottom, the menus and the "Default" toolbar.
#include "viewer/MotionLevelWnd.h"
#include "viewer/VistrelView.h"
#include "viewer/model/VistrelDoc.h"
#include "viewer/model/VistrelSettings.h"

#include <QCheckBox>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>

#include <vector>

class QDialog;
class QToolBar;

namespace vistrel {

// Command ids of the menus and the control bar.
constexpr int ID_CONNECT = 32773;
constexpr int ID_OPTIONS = 32771;
constexpr int ID_VIEW_MOTION = 32772;
constexpr int ID_VIEW_CONTROL = 32777;
constexpr int ID_APP_ABOUT = 57664;

// The control bar (dialog 208, "Control").
class CControlDlg : public QWidget {
    Q_OBJECT
public:
    explicit CControlDlg(QWidget* parent = nullptr);

    QPushButton* connectButton;  // 1000
    QPushButton* pauseButton;  // 1003
    QPushButton* eraseButton;  // 1010
    QPushButton* optionsButton;  // 1006
    QLabel* modeText;  // 1004
    QLineEdit* x;  // 1001
    QLineEdit* y;  // 1002
    QLabel* secondLabel;  // 1021
    QLineEdit* second;  // 1005
    QLineEdit* y2;  // 1008
    QLineEdit* x3;  // 1007
    QLineEdit* y3;  // 1009
    QCheckBox* fitToWindow;  // 1025
    QCheckBox* autoScrolling;  // 1020
    QCheckBox* drawArrows;  // 1026
};

class CMainFrame : public QMainWindow, public VistrelFrameLink {
    Q_OBJECT
public:
    explicit CMainFrame(VistrelSettings& settings, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // VistrelFrameLink
    void UpdateModeTexts() override;
    void SetPositions(int x1, int y1, int x2, int y2, int x3, int y3) override;
    void SetPositionAndMotion(int x, int y, int motion) override;
    void AddMotionSample(int value, double seconds) override;
    void UpdateAllViews() override;
    void InvalidateView() override;
    void ShowMessage(const char* text) override;
    uint32_t MainWindowId() const override;
    // The Connect button and menu item read "Disconnect" while connected, else "Connect".
    void ConnectionChanged() override;

    CVistrelDoc& doc() { return m_doc; }
    CVistrelView& view() { return *m_view; }
    CControlDlg& control() { return *m_control; }
    CMotionLevelWnd& motion() { return *m_motion; }
    QDockWidget& motionBar() { return *m_motionBar; }
    QAction* action(int id) const;
    void OnConnect();
    void OnPause();
    void OnOptions();
    void OnFilePrintPreview();
    // The toolbar customisation: a check box per button of the "Default" toolbar.
    void OnCustomize();
    QToolBar& toolbar() { return *m_toolbar; }
    QDialog* customizeDialog() const { return m_customize; }
    // Takes the options' values: settings, motion chart, pens, a full repaint.
    void ApplyOptions(const VistrelSettings& values);
    // Saves the window's placement once (at close); later calls give the first one's result.
    bool SavePlacement();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void BuildMenus();
    void RebuildToolbar();
    void RefreshControl();

    VistrelSettings& m_settings;
    CVistrelDoc m_doc;
    CVistrelView* m_view = nullptr;
    CControlDlg* m_control = nullptr;
    CMotionLevelWnd* m_motion = nullptr;
    QDockWidget* m_controlBar = nullptr;
    QDockWidget* m_motionBar = nullptr;
    int m_x = 0, m_y = 0, m_second = 0, m_y2 = 0, m_x3 = 0, m_y3 = 0;
    bool m_placementSaved = false;
    bool m_placementOk = false;
    QToolBar* m_toolbar = nullptr;
    std::vector<QAction*> m_toolbarActions;  // nullptr: a separator
    std::vector<bool> m_toolbarShown;
    QDialog* m_customize = nullptr;
};

}  // namespace vistrel
