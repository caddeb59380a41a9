#pragma once
// The setup wizards' step lists: one per tracking mode, each step with its title, instruction
// text and the grid item it points at ("Prop" the settings grid, "Arena" the arena grid, "" none).
// Also the wizard page's control placement, computed from the client size.
#include <memory>
#include <string>
#include <vector>

struct CWizardStep {
    std::string title;
    std::string text;  // "\r\n" as written; the widget shows "\n"
    std::string target;  // "Prop", "Arena" or ""
    unsigned item = 0;  // 0 for none
    bool final = false;
};

class CWizard {
public:
    virtual ~CWizard() = default;
    void AddStep(std::string title, std::string text, std::string target, unsigned item);
    void AddFinalStep(std::string title, std::string text, std::string target, unsigned item);

    void SetCurrentIndex(int i) { m_index = i; }
    int GetCurrentIndex() const { return m_index; }
    // None when the index is outside the steps.
    const CWizardStep* GetCurrentStep() const;
    bool HasPrevious() const { return m_index > 0; }
    bool HasNext() const { return m_index < GetCount() - 1; }
    void Previous();
    void Next();
    const char* GetCloseText() const;
    int GetCount() const { return static_cast<int>(m_steps.size()); }
    const CWizardStep& GetStep(int i) const { return m_steps.at(static_cast<size_t>(i)); }

protected:
    // The six steps every wizard starts with; step 6's title and text name the tracker.
    void AddCommonSteps(const std::string& arenaTitle, const std::string& arenaText);

private:
    std::vector<CWizardStep> m_steps;
    int m_index = 0;
};

// Object Contour (mode 1).
class CBodyWizard : public CWizard {
public:
    CBodyWizard();
};

// LED (mode 2).
class CLedWizard : public CWizard {
public:
    CLedWizard();
};

// Reflective Colors (mode 3).
class CMarkersWizard : public CWizard {
public:
    CMarkersWizard();
};

// Targets of the steps.
inline constexpr const char* kWizardTargetProp = "Prop";
inline constexpr const char* kWizardTargetArena = "Arena";

// Grid items the steps point at.
inline constexpr unsigned kItemAutoContrast = 501;
inline constexpr unsigned kItemContrast = 502;
inline constexpr unsigned kItemAutoBrightness = 504;
inline constexpr unsigned kItemBrightness = 505;
inline constexpr unsigned kItemSharpness = 506;
inline constexpr unsigned kItemSaturation = 507;
inline constexpr unsigned kItemBackgroundImage = 601;
inline constexpr unsigned kItemUseBackground = 603;
inline constexpr unsigned kItemBodyThreshold = 604;
inline constexpr unsigned kItemDetailFilter = 606;
inline constexpr unsigned kItemPureColors = 651;
inline constexpr unsigned kItemFilterDetails = 653;
inline constexpr unsigned kItemLedThreshold = 654;
inline constexpr unsigned kItemColor1 = 655;
inline constexpr unsigned kItemColor1Threshold = 658;
inline constexpr unsigned kItemShowContour = 710;
inline constexpr unsigned kItemFillContour = 711;
inline constexpr unsigned kItemContourTransparency = 713;
inline constexpr unsigned kItemArena = 1000;

// Texts of the mode page.
inline constexpr const char* kWizardModeContourText =
    "Select this mode if the center of gravity and outline of the single animal's body is to be tracked (no "
    "LED or color markers).";
inline constexpr const char* kWizardModeLedText =
    "Select this mode if LEDs are to be tracked, and they are the brightest objects in the image (e.g., "
    "tracking of LEDs in darkness).";
inline constexpr const char* kWizardModeMarkersText =
    "Select this mode if color markers or LEDs are to be tracked when the arena is illuminated.";
// The description shown before any radio button was clicked (not the one its handler sets).
inline constexpr const char* kWizardInitialDescription =
    "Select this mode if the center of gravity of the animal's body is to be tracked (no LED or color "
    "markers).";
inline constexpr const char* kWizardResetNote =
    "Clicking Start button will reset all of the parameters to their default.";
inline constexpr const char* kWizardLayoutQuestion =
    "This will change current layout to the default wizard layout. Continue?";

// The wizard title and the wizard of a mode (any mode but 2 and 3 is Object Contour).
const char* WizardTitleOf(int mode);
std::unique_ptr<CWizard> MakeWizard(int mode);

// "\r\n" → "\n", as the multi-line box shows it.
std::string WizardDisplayText(const std::string& text);

// Placement of the wizard page's controls from the client size and the reference sizes.
struct WizardRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const WizardRect&) const = default;
};
struct WizardReferenceSizes {
    int rw = 190, rh = 20;  // first radio button
    int bw = 70, bh = 22;  // Back button
    int nh = 15;  // note
    int tw = 190, th = 20;  // wizard title
    int sw = 290;  // step title
};
struct WizardLayout {
    WizardRect radio[3];
    WizardRect description, note, start, title, stepTitle, stepText, back, next, done;
};
WizardLayout LayoutWizardControls(int cx, int cy, const WizardReferenceSizes& r = {});
