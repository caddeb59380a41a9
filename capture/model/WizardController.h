#pragma once
// What the wizard page does on Start, Next, Back and Done: which grid item each step engages,
// which settings it changes itself, and which page shows. The panes, the filter and the camera
// are reached through the host, so the steps run the same with the real panes and in tests.
#include "capture/model/Wizard.h"

#include <memory>
#include <string>

// The grid operations a step uses on the settings or the arena grid; their panes provide them.
class CWizardGrid {
public:
    virtual ~CWizardGrid() = default;
    // False when the grid does not hold the item; category tells whether it is a category.
    virtual bool FindItem(unsigned item, bool& category) = 0;
    virtual void ClearSelection() = 0;
    virtual void HighlightItem(unsigned item, bool on) = 0;
    virtual void SelectItem(unsigned item) = 0;
    virtual void SelectParent(unsigned item) = 0;
    virtual void Redraw() = 0;
    // Changes made as the user would make them, through the item's own operation.
    virtual void CheckItem(unsigned item, bool checked) = 0;
    virtual void SetItemValue(unsigned item, int value) = 0;
};

class CWizardHost {
public:
    virtual ~CWizardHost() = default;
    // Start's reset, under the filter lock: wizard-open flag, arena mode off, factory defaults,
    // arena deleted with its colours back, the mode set, the open panes refreshed. False, with
    // nothing changed, while the program is armed or recording.
    virtual bool ResetForWizard(int mode) = 0;
    // The settings ("Prop") or arena ("Arena") grid is open: its pane and grid window exist.
    virtual bool IsGridOpen(const std::string& target) = 0;
    // Opens the grid's pane with its View command.
    virtual void OpenGrid(const std::string& target) = 0;
    // False when the grid does not hold the item; category tells whether it is a category.
    virtual bool FindItem(const std::string& target, unsigned item, bool& category) = 0;
    virtual void ClearSelection(const std::string& target) = 0;
    virtual void HighlightItem(const std::string& target, unsigned item, bool on) = 0;
    virtual void SelectItem(const std::string& target, unsigned item) = 0;
    // Selects the item's category, which closes the item's in-place controls.
    virtual void SelectParent(const std::string& target, unsigned item) = 0;
    virtual void Redraw(const std::string& target) = 0;
    // Settings-grid items changed as the user would change them (the pane's change handling
    // takes them to filter and camera).
    virtual void CheckItem(unsigned item, bool checked) = 0;
    virtual void SetItemValue(unsigned item, int value) = 0;
    virtual void ArenaModeOff() = 0;
    // Without the settings pane: straight to the camera and, under the lock, the filter.
    virtual void SetAutoContrast(bool on) = 0;
    virtual void HideContourInFilter() = 0;
    // Posts the wizard-finished message to the main window.
    virtual void PostFinished() = 0;
};

class CWizardController {
public:
    enum class Page { Mode, Steps };

    explicit CWizardController(CWizardHost& host);

    // The radio buttons: the mode of the next Start (1..3) and the description they show.
    void ChooseMode(int mode);
    int GetMode() const { return m_mode; }
    const std::string& GetDescription() const { return m_description; }

    void Start();
    void Next();
    void Back();
    void Done();
    // Removes the engaged step's highlight and closes its in-place controls.
    void ResetStepTarget();

    Page GetPage() const { return m_page; }
    bool IsDoneShown() const { return m_doneShown; }
    const char* GetTitle() const { return m_title; }
    CWizard* GetWizard() const { return m_current; }
    const CWizardStep* GetCurrentStep() const { return m_current ? m_current->GetCurrentStep() : nullptr; }
    const CWizardStep* GetEngagedStep() const { return m_engaged; }

private:
    void EngagePropStep(const CWizardStep& step, bool forward);
    void EngageArenaStep(const CWizardStep& step);

    CWizardHost& m_host;
    CBodyWizard m_body;
    CLedWizard m_led;
    CMarkersWizard m_markers;
    CWizard* m_current = nullptr;
    int m_mode = 1;
    std::string m_description = kWizardInitialDescription;
    const CWizardStep* m_engaged = nullptr;
    Page m_page = Page::Mode;
    bool m_doneShown = false;
    const char* m_title = "Object Contrast Wizard";
};
