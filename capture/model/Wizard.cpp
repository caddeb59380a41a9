/*
 * Builds the ordered step lists of the three tracking wizards, keeps a position in them and
 * computes where the wizard page's controls go. Each constructor adds the six common steps first,
 * then its own, and closes with one final step. Steps are plain data: CWizardController acts on
 * their target names and item numbers, and parts of its behaviour depend on the order chosen here.
 * The layout and text functions at the end share no state with the lists.
 */
#include "capture/model/Wizard.h"

#include <algorithm>

void CWizard::AddStep(std::string title, std::string text, std::string target, unsigned item)
{
    // Growing the vector can move its elements, so a pointer from GetCurrentStep does not survive
    // a later add. Add all steps before handing pointers out.
    m_steps.push_back({std::move(title), std::move(text), std::move(target), item, false});
}

void CWizard::AddFinalStep(std::string title, std::string text, std::string target, unsigned item)
{
    // The true flag makes GetCloseText answer "Finish" and CWizardController set m_doneShown on
    // arrival.
    m_steps.push_back({std::move(title), std::move(text), std::move(target), item, true});
}

const CWizardStep* CWizard::GetCurrentStep() const
{
    // SetCurrentIndex stores any int, so the range is checked here. An empty list gives null too,
    // since index 0 is not below count 0.
    if (m_index < 0 || m_index >= GetCount())
        return nullptr;
    return &m_steps[static_cast<size_t>(m_index)];
}

void CWizard::Previous()
{
    if (m_index > 0)
        --m_index;
}

void CWizard::Next()
{
    // GetCount returns an int, so an empty list compares 0 < -1 and the index stays; an unsigned
    // count would wrap. At the last step, index 16 of the 17 in the contour wizard, the call
    // changes nothing.
    if (m_index < GetCount() - 1)
        ++m_index;
}

const char* CWizard::GetCloseText() const
{
    const CWizardStep* step = GetCurrentStep();
    if (!step)
        return "";
    return step->final ? "Finish" : "Exit";
}

namespace {

// Ends in an open phrase to which each constructor appends "arena." or "Arena.". They wrap it in
// std::string first because two character pointers cannot be joined with +.
constexpr const char* kArenaText =
    "\r\nYou should define a Tracking Arena which restricts tracking area and helps to avoid tracking of "
    "parasitic objects. Select any available shape to create the ";
constexpr const char* kFillContourTitle = "Visualization Settings: Fill Contour";
constexpr const char* kFillContourText =
    "\r\nNow you can uncheck Fill Contour if you do not need the objects found by the system to be visible.";
constexpr const char* kShowContourTitle = "Visualization Settings: Show Contour";
constexpr const char* kShowContourText = "\r\nYou can also uncheck Show Contour if you do not need the "
                                         "objects found by the system to be outlined.";
constexpr const char* kCompletedText = "\r\nWizard completed. Click Done button to exit Wizard mode.";
constexpr const char* kPureColorsText = "\r\nStart from Pure Colors (Red, Green and Blue).";
constexpr const char* kFilterDetailsText =
    "\r\nYou can check Filter Details to remove remaining parasitic objects in the whole image.";

}  // namespace

// These take indices 0 to 5, and the controller relies on their order: stepping back from
// Brightness (2) to Contrast (1) ticks Auto Brightness again, and stepping back from Contrast to
// index 0 turns auto contrast on again. Reordering or inserting steps changes which setting is
// restored.
void CWizard::AddCommonSteps(const std::string& arenaTitle, const std::string& arenaText)
{
    AddStep("Camera Positioning",
            "\r\nPosition the camera and adjust the lens zoom such that the field of view encompasses the "
            "experimental arena. Adjust lens focus and iris.",
            "", 0);
    // The text holds because EngagePropStep unticks the item on arrival. The step carries the
    // automatic item, 501, while the highlight goes to the manual value, 502.
    AddStep(
        "Camera Settings: Contrast",
        "\r\nWizard has unchecked Auto Contrast. Adjust Contrast manually if needed. If Auto setting is OK "
        "check Auto Contrast.",
        kWizardTargetProp, kItemAutoContrast);
    AddStep(
        "Camera Settings: Brightness",
        "\r\nWizard has unchecked Auto Brightness. Adjust Brightness manually if needed. If Auto setting is "
        "OK check Auto Brightness.",
        kWizardTargetProp, kItemAutoBrightness);
    AddStep("Camera Settings: Sharpness",
            "\r\nIf desired, adjust the camera Sharpness to get the best picture.", kWizardTargetProp,
            kItemSharpness);
    AddStep("Camera Settings: Saturation",
            "\r\nIf desired, adjust the camera Saturation to get natural, but not excessive colors.",
            kWizardTargetProp, kItemSaturation);
    // The next step in each wizard, Threshold or Pure Colors, switches the contour on when reached
    // forward; going back to this one switches it off.
    AddStep(arenaTitle, arenaText, kWizardTargetArena, kItemArena);
}

CBodyWizard::CBodyWizard()
{
    AddCommonSteps("Object Contour Tracker: Arena Definition", std::string(kArenaText) + "arena.");
    const char* threshold = "Object Contour Tracker: Threshold";
    const char* background = "Object Contour Tracker: Background Definition";
    AddStep(
        threshold,
        "\r\nIf the animal has a good contrast relative arena image, and the arena background is uniform "
        "(without other objects of similar contrast) - you can just change the Threshold so that the "
        "animal's body (or that part of the animal which contrasts with the arena) is outlined and filled in "
        "the video. The slider can be moved with the mouse or left/right arrows.",
        kWizardTargetProp, kItemBodyThreshold);
    // Item 0 opens the settings grid if needed but clears its selection, for an instruction with
    // no row to point at.
    AddStep(
        background,
        "\r\nIn most experiments the background is not uniform, so background subtraction is required for "
        "better quality tracking.",
        kWizardTargetProp, 0);
    AddStep(background, "\r\nRemove animal from the tracking arena.", kWizardTargetProp, 0);
    // The capture sits between removing and replacing the animal so that the background image
    // shows the empty arena. Use Background follows because, by the text, capturing enables that
    // checkbox.
    AddStep(
        background,
        "\r\nCapture the background image by clicking the Capture button. The Use Background checkbox will "
        "be enabled.",
        kWizardTargetProp, kItemBackgroundImage);
    AddStep(background, "\r\nCheck the Use Background checkbox.", kWizardTargetProp, kItemUseBackground);
    AddStep(background, "\r\nReplace the animal in the tracking arena.", kWizardTargetProp, 0);
    // The threshold item returns here at index 12. The controller tests the item, not the index,
    // so arriving forward sets contour, fill and transparency again, as at index 6.
    AddStep(threshold,
            "\r\nChange the Threshold until the whole animal (or its part contrast to the arena image) is "
            "outlined and filled in the video.",
            kWizardTargetProp, kItemBodyThreshold);
    AddStep(
        "Object Contour Tracker: Detail Filter",
        "\r\nYou can use Detail Filter to remove non-required features of detected object (tail, etc.) or "
        "remaining parasitic object in the whole image.",
        kWizardTargetProp, kItemDetailFilter);
    AddStep(kFillContourTitle, kFillContourText, kWizardTargetProp, kItemFillContour);
    AddStep(kShowContourTitle, kShowContourText, kWizardTargetProp, kItemShowContour);
    // Repeats the item of the step before, so Show Contour is highlighted again while the
    // completion text is up.
    AddFinalStep("", kCompletedText, kWizardTargetProp, kItemShowContour);
}

CLedWizard::CLedWizard()
{
    AddCommonSteps("LED Tracker: Arena Definition", std::string(kArenaText) + "Arena.");
    // Must directly follow the arena step for the contour to appear as tracking setup starts,
    // since this item is what triggers it.
    AddStep("LED Tracker: Pure Colors", kPureColorsText, kWizardTargetProp, kItemPureColors);
    AddStep("LED Tracker: Check colors to track",
            "\r\nCheck each color (Color 1, Color 2, Color 3) to track.", kWizardTargetProp, kItemColor1);
    AddStep(
        "LED Tracker: Threshold",
        "Change the Threshold (common for all the LEDs) so that the correct objects are outlined and filled "
        "in the Video window. The corresponding color crosses should be centered on the correct objects. The "
        "slider can be moved with the mouse or left/right arrows.",
        kWizardTargetProp, kItemLedThreshold);
    // Same item as index 6, so arriving forward ticks contour and fill again even if the user
    // unticked them in between.
    AddStep("LED Tracker: Change Colors", "If pure colors do not give good results uncheck the Pure Colors.",
            kWizardTargetProp, kItemPureColors);
    AddStep(
        "LED Tracker: Change Colors",
        "\r\nNow select color for each LED (Color 1, Color 2, Color 3) from the video using the pick-up "
        "tool. "
        "To use the color picking tool, click on the color to adjust. Move the magnified window under the "
        "cursor over the area containing the desired color. Position the crosshair over a representatively "
        "colored pixel. Click the pixel.",
        kWizardTargetProp, kItemColor1);
    AddStep("LED Tracker: Threshold", "\r\nAdjust the threshold again if needed.", kWizardTargetProp,
            kItemLedThreshold);
    AddStep("LED Tracker: Detail Filter", kFilterDetailsText, kWizardTargetProp, kItemFilterDetails);
    AddStep(kFillContourTitle, kFillContourText, kWizardTargetProp, kItemFillContour);
    AddStep(kShowContourTitle, kShowContourText, kWizardTargetProp, kItemShowContour);
    AddFinalStep("", kCompletedText, kWizardTargetProp, kItemShowContour);
}

CMarkersWizard::CMarkersWizard()
{
    AddCommonSteps("Reflective Colors Tracker: Arena Definition", std::string(kArenaText) + "Arena.");
    const char* threshold = "Reflective Colors Tracker: Threshold";
    const char* change = "Reflective Colors Tracker: Change Colors";
    AddStep("Reflective Colors Tracker: Pure Colors", kPureColorsText, kWizardTargetProp, kItemPureColors);
    AddStep("Reflective Colors Tracker: Check colors to track",
            "\r\nCheck first color to track (Color 1, Color 2, or Color 3).", kWizardTargetProp, kItemColor1);
    AddStep(
        threshold,
        "\r\nChange the Threshold corresponding to the color selected at the previous step so that the "
        "correct object is outlined and filled on the Video window, and the corresponding color cross is at "
        "the correct object. The slider can be moved with the mouse or left/right arrows.",
        kWizardTargetProp, kItemColor1Threshold);
    // Several rows are meant here and a step can carry one item, so 0 leaves none selected.
    AddStep(
        threshold,
        "\r\nCheck remaining colors if required and change their Thresholds so that the correct objects are "
        "outlined and filled on the Video window, and the corresponding color cross is at the correct "
        "object. The sliders can be moved with the mouse or left/right arrows.",
        kWizardTargetProp, 0);
    AddStep(change, "\r\nIf pure colors do not give good results uncheck the Pure Colors.", kWizardTargetProp,
            kItemPureColors);
    AddStep(
        change,
        "Now select each color from the video using the pick-up tool. To use the color picking tool, click "
        "on the color to adjust. Move the magnified window under the cursor over the area containing the "
        "desired color. Position the crosshair over a representatively colored pixel. Click the pixel.",
        kWizardTargetProp, kItemColor1);
    AddStep(
        threshold,
        "Adjust the thresholds again if needed. In this case the thresholds are usually required to be moved "
        "to higher values to find and track the objects.",
        kWizardTargetProp, kItemColor1Threshold);
    AddStep("Reflective Colors Tracker: Detail Filter", kFilterDetailsText, kWizardTargetProp,
            kItemFilterDetails);
    AddStep(kFillContourTitle, kFillContourText, kWizardTargetProp, kItemFillContour);
    AddStep(kShowContourTitle, kShowContourText, kWizardTargetProp, kItemShowContour);
    AddFinalStep("", kCompletedText, kWizardTargetProp, kItemShowContour);
}

const char* WizardTitleOf(int mode)
{
    // The mode numbers must agree with MakeWizard and with ChooseMode and Start in
    // CWizardController. A new mode missing from one of them silently becomes Object Contour
    // there.
    switch (mode) {
    case 2:
        return "LED Wizard";
    case 3:
        return "Reflective Colors Wizard";
    default:
        return "Object Contrast Wizard";
    }
}

std::unique_ptr<CWizard> MakeWizard(int mode)
{
    // The caller owns the result, which starts at index 0; the virtual destructor lets it be
    // deleted through CWizard.
    switch (mode) {
    case 2:
        return std::make_unique<CLedWizard>();
    case 3:
        return std::make_unique<CMarkersWizard>();
    default:
        return std::make_unique<CBodyWizard>();
    }
}

std::string WizardDisplayText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Drops a carriage return only when a line feed follows, so "\r\nStart" becomes "\nStart"
        // while a lone one stays. The length test keeps the look-ahead inside the text when the
        // return is its last character.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        out.push_back(text[i]);
    }
    return out;
}

WizardLayout LayoutWizardControls(int cx, int cy, const WizardReferenceSizes& r)
{
    WizardLayout l;
    // Centres the radio buttons; with height 20 their tops are 10, 40 and 70.
    const int rx = (cx - r.rw) / 2;
    l.radio[0] = {rx, 10, r.rw, r.rh};
    l.radio[1] = {rx, r.rh + 20, r.rw, r.rh};
    l.radio[2] = {rx, 2 * r.rh + 30, r.rw, r.rh};
    // The description takes the height the fixed rows leave. With cy 400 and the default sizes it
    // is 400 - 60 - 60 - 15 - 22 = 243, so it spans 100 to 343, the note starts at 350, and Start
    // spans 372 to 394. Below cy 177 the minimum of 20 applies and the lower controls run towards
    // and past the bottom edge.
    const int e1 = std::max(20, cy - 3 * r.rh - 60 - r.nh - r.bh);
    l.description = {10, 3 * r.rh + 40, cx - 20, e1};
    l.note = {10, 3 * r.rh + 47 + e1, cx - 20, r.nh};
    // 3.4 rh in double, then truncated with the rest.
    l.start = {cx - r.bw - 10, static_cast<int>(3.4 * r.rh + 46 + e1 + r.nh), r.bw, r.bh};
    l.title = {(cx - r.tw) / 2, 10, r.tw, r.th};
    l.stepTitle = {10, r.th + 15, r.sw, r.th};
    // The steps page works the same way: cy 400 gives 400 - 40 - 30 - 22 = 308, so the text spans
    // 55 to 363. The minimum of 20 takes over below cy 112.
    const int e2 = std::max(20, cy - 2 * r.th - 30 - r.bh);
    l.stepText = {10, 2 * r.th + 15, cx - 20, e2};
    // Ten pixels under the text. While the minimum is not in force the buttons end 5 pixels above
    // the bottom: 373 + 22 = 395 of 400.
    const int by = 2 * r.th + 25 + e2;
    l.back = {10, by, r.bw, r.bh};
    l.next = {cx - r.bw - 10, by, r.bw, r.bh};
    // Done and Next share one rectangle, so only one of them can usefully be shown at a time.
    l.done = l.next;
    return l;
}
