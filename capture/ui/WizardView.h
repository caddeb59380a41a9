#pragma once
// The wizard pane (32823) and its view: the mode page (three radio buttons, description, note,
// Start) and the step page (wizard title, step title, step text, Back, Next, Done). The view only
// shows the controller's state and hands the buttons to it.
#include "capture/model/WizardController.h"
#include "framework/widgets/ZentPane.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;
class QRadioButton;

// Control ids of the wizard view.
inline constexpr int IDC_WIZARD_CONTOUR = 1500;
inline constexpr int IDC_WIZARD_LED = 1501;
inline constexpr int IDC_WIZARD_MARKERS = 1502;
inline constexpr int IDC_WIZARD_START = 1504;
inline constexpr int IDC_WIZARD_BACK = 1505;
inline constexpr int IDC_WIZARD_NEXT = 1506;
inline constexpr int IDC_WIZARD_TITLE = 1507;
inline constexpr int IDC_WIZARD_STEP_TITLE = 1508;
inline constexpr int IDC_WIZARD_DESCRIPTION = 1510;
inline constexpr int IDC_WIZARD_STEP_TEXT = 1511;
inline constexpr int IDC_WIZARD_NOTE = 1512;
inline constexpr int IDC_WIZARD_DONE = 1513;

// The wizard-finished message posted to the main window.
inline constexpr int WM_WIZARD_FINISHED = 1030;

// The step text's box: light yellow behind the text.
class CColoredEditBox : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CColoredEditBox(QWidget* parent = nullptr);
};

class CWizardView : public QWidget, public CZentView {
    Q_OBJECT
public:
    explicit CWizardView(CWizardHost& host, QWidget* parent = nullptr);
    ~CWizardView() override;

    // The host the next view is made with (the main frame sets it).
    static void SetDefaultHost(CWizardHost* host);
    static CWizardHost* GetDefaultHost();
    // The process's one wizard view; null when there is none.
    static CWizardView* GetWizardView();

    void OnInitialUpdate() override;
    void OnUpdate(CZentView*, int, intptr_t) override { }

    void OnModeContour() { OnMode(1); }
    void OnModeLed() { OnMode(2); }
    void OnModeMarkers() { OnMode(3); }
    void OnStart();
    void OnNext();
    void OnBack();
    void OnDone();
    void ResetStepTarget() { m_controller.ResetStepTarget(); }

    CWizardController& GetController() { return m_controller; }
    // A control by its id; null for an unknown id.
    QWidget* Control(int id) const;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void OnMode(int mode);
    void CreateControls();
    void ConfigureControls();
    void LayoutControls(int cx, int cy);
    void ShowPage();
    void ShowStep();

    CWizardController m_controller;
    QRadioButton* m_radio[3] = {};
    QPlainTextEdit* m_description = nullptr;
    QLabel* m_note = nullptr;
    QPushButton* m_start = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_stepTitle = nullptr;
    CColoredEditBox* m_stepText = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_done = nullptr;
    bool m_configured = false;
};

// Pane 32823 "Wizard", beside the video pane.
class CWizardPane : public CZentPane {
public:
    CWizardPane();
    ~CWizardPane() override;
    QString GetTitle() const override { return QStringLiteral("Wizard"); }
    QSize GetDefaultSize() const override { return QSize(350, 200); }
    QWidget* CreateClientWindow(QWidget* parent) override;
    // The frame's broadcasts do not concern the wizard.
    void OnBroadcast(CZentPane*, int, intptr_t) override { }
    CWizardView* GetView() const { return m_view; }

private:
    QPointer<CWizardView> m_view;
};
