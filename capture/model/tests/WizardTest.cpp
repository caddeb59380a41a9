// The setup wizards: their step lists, the page layout, and a run through each wizard with a
// recording host, checking which items each step engages and which settings it changes.
#include "capture/model/WizardController.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// A grid holding the items of the settings and arena grids, recording what was done to them.
struct FakeHost : CWizardHost {
    bool propOpen = true;
    bool arenaOpen = true;
    // -1 is none of the modes used here, so a test that reads 1, 2 or 3 knows ResetForWizard has
    // been called.
    int resetMode = -1;
    std::set<unsigned> highlighted;  // settings items
    std::set<unsigned> arenaHighlighted;
    unsigned selected = 0;
    // Keeps the last state set for each item. Reading with operator[] adds a missing item as false
    // (or 0 in values), so a test that must prove an item was left alone uses empty() or count()
    // instead.
    std::map<unsigned, bool> checks;
    std::map<unsigned, int> values;
    std::vector<std::string> opened;
    int autoContrastOn = 0;
    int contourHidden = 0;
    int finished = 0;
    int arenaModeOff = 0;
    // The ids that FindItem reports as categories; other ids are reported as plain items.
    std::set<unsigned> categories = {500, 600};

    bool ResetForWizard(int mode) override
    {
        resetMode = mode;
        return true;
    }
    // A target other than kWizardTargetProp counts as the arena grid, here as well as in OpenGrid
    // and HighlightItem.
    bool IsGridOpen(const std::string& t) override { return t == kWizardTargetProp ? propOpen : arenaOpen; }
    void OpenGrid(const std::string& t) override
    {
        // The order of openings is recorded, and the pane then counts as open, so a later
        // IsGridOpen sees the change.
        opened.push_back(t);
        (t == kWizardTargetProp ? propOpen : arenaOpen) = true;
    }
    bool FindItem(const std::string&, unsigned item, bool& category) override
    {
        // Each id is found except 9999, which stands for an item the grid does not hold.
        category = categories.count(item) != 0;
        return item != 9999;
    }
    void ClearSelection(const std::string&) override { selected = 0; }
    void HighlightItem(const std::string& t, unsigned item, bool on) override
    {
        // The two grids keep separate sets, so lighting the arena item leaves the settings set
        // empty.
        std::set<unsigned>& set = t == kWizardTargetProp ? highlighted : arenaHighlighted;
        if (on)
            set.insert(item);
        else
            set.erase(item);
    }
    void SelectItem(const std::string&, unsigned item) override { selected = item; }
    // Integer division rounds down to a multiple of 50, which serves as the parent: 507 / 50 * 50
    // is 500 and 655 gives 650.
    void SelectParent(const std::string&, unsigned item) override { selected = item / 50 * 50; }
    void Redraw(const std::string&) override { }
    void CheckItem(unsigned item, bool on) override { checks[item] = on; }
    void SetItemValue(unsigned item, int v) override { values[item] = v; }
    void ArenaModeOff() override { ++arenaModeOff; }
    // Only switching on is counted; a call with false leaves the number unchanged.
    void SetAutoContrast(bool on) override { autoContrastOn += on ? 1 : 0; }
    void HideContourInFilter() override { ++contourHidden; }
    void PostFinished() override { ++finished; }
};

TEST(WizardStepsTest, EachModeHasItsStepsTitleAndFinalStep)
{
    struct Case {
        int mode;
        int steps;
        const char* title;
        const char* arenaTitle;
        const char* arenaEnd;
    };
    const Case cases[] = {
        {1, 17, "Object Contrast Wizard", "Object Contour Tracker: Arena Definition", "create the arena."},
        {2, 16, "LED Wizard", "LED Tracker: Arena Definition", "create the Arena."},
        {3, 17, "Reflective Colors Wizard", "Reflective Colors Tracker: Arena Definition",
         "create the Arena."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        std::unique_ptr<CWizard> w = MakeWizard(c.mode);
        // Stops the test on a wrong count, because the steps are indexed up to c.steps - 1 below.
        ASSERT_EQ(w->GetCount(), c.steps);
        EXPECT_STREQ(WizardTitleOf(c.mode), c.title);
        EXPECT_EQ(w->GetStep(0).title, "Camera Positioning");
        EXPECT_EQ(w->GetStep(5).title, c.arenaTitle);
        EXPECT_EQ(w->GetStep(5).target, "Arena");
        EXPECT_EQ(w->GetStep(5).item, kItemArena);
        const std::string& arenaText = w->GetStep(5).text;
        // Compares only the tail of the text. The text must be at least as long as arenaEnd,
        // otherwise the unsigned subtraction wraps and substr throws.
        EXPECT_EQ(arenaText.substr(arenaText.size() - std::string(c.arenaEnd).size()), c.arenaEnd);
        for (int i = 0; i < c.steps; ++i)
            EXPECT_EQ(w->GetStep(i).final, i == c.steps - 1) << i;
        const CWizardStep& last = w->GetStep(c.steps - 1);
        EXPECT_EQ(last.title, "");
        EXPECT_EQ(last.text, "\r\nWizard completed. Click Done button to exit Wizard mode.");
        EXPECT_EQ(last.item, kItemShowContour);
    }
    // Mode 0 is not in the table and gets the same title as mode 1.
    EXPECT_STREQ(WizardTitleOf(0), "Object Contrast Wizard");
}

TEST(WizardStepsTest, IndexMovesWithinTheStepsAndTheCloseTextFollowsIt)
{
    // This wizard has 16 steps, so index 15 is the last one and 16 lies just past the end.
    CLedWizard w;
    EXPECT_FALSE(w.HasPrevious());
    w.Previous();
    EXPECT_EQ(w.GetCurrentIndex(), 0);
    EXPECT_STREQ(w.GetCloseText(), "Exit");
    w.SetCurrentIndex(15);
    EXPECT_FALSE(w.HasNext());
    w.Next();
    EXPECT_EQ(w.GetCurrentIndex(), 15);
    EXPECT_STREQ(w.GetCloseText(), "Finish");
    // SetCurrentIndex takes an index outside the steps as it is, while Next and Previous stop at
    // the ends. The step is then null and the close text empty.
    w.SetCurrentIndex(16);
    EXPECT_EQ(w.GetCurrentStep(), nullptr);
    EXPECT_STREQ(w.GetCloseText(), "");
    w.SetCurrentIndex(-1);
    EXPECT_EQ(w.GetCurrentStep(), nullptr);
}

TEST(WizardStepsTest, StepTextsLoseTheirCarriageReturnsOnScreen)
{
    // Only a carriage return directly before a line feed is dropped; the lone one between B and C
    // stays.
    EXPECT_EQ(WizardDisplayText("\r\nA\r\nB\rC"), "\nA\nB\rC");
}

TEST(WizardLayoutTest, ControlsPlacedFromTheCreatedSizes)
{
    const WizardLayout l = LayoutWizardControls(350, 300);
    EXPECT_EQ(l.radio[0], (WizardRect {80, 10, 190, 20}));
    EXPECT_EQ(l.radio[1].y, 40);
    EXPECT_EQ(l.radio[2].y, 70);
    // The width is the pane's 350 less a margin of 10 on both sides. The box ends at 100 + 143 =
    // 243, above the note at 250.
    EXPECT_EQ(l.description, (WizardRect {10, 100, 330, 143}));
    EXPECT_EQ(l.note, (WizardRect {10, 250, 330, 15}));
    // The right-hand buttons start at 350 - 10 - 70 = 270. The row is 129 + 143 = 272, one pixel
    // above the 273 of Back and Next.
    EXPECT_EQ(l.start, (WizardRect {270, 129 + 143, 70, 22}));
    EXPECT_EQ(l.title, (WizardRect {80, 10, 190, 20}));
    EXPECT_EQ(l.stepTitle, (WizardRect {10, 35, 290, 20}));
    EXPECT_EQ(l.stepText, (WizardRect {10, 55, 330, 208}));
    EXPECT_EQ(l.back, (WizardRect {10, 65 + 208, 70, 22}));
    EXPECT_EQ(l.next, (WizardRect {270, 273, 70, 22}));
    // Done takes the place of Next at the final step, so both have the same rectangle.
    EXPECT_EQ(l.done, l.next);
    // A small pane keeps the text boxes at 20 pixels.
    const WizardLayout small = LayoutWizardControls(100, 50);
    EXPECT_EQ(small.description.h, 20);
    EXPECT_EQ(small.stepText.h, 20);
    // 3.4 rh is truncated after the sum: 3.4 * 21 = 71.4.
    WizardReferenceSizes r;
    r.rh = 21;
    const WizardLayout odd = LayoutWizardControls(350, 300, r);
    // The fixed part is 71.4 + 46 + 15 = 132.4, so the button lands 132 pixels plus the
    // description height from the top.
    EXPECT_EQ(odd.start.y, static_cast<int>(71.4 + 46 + odd.description.h + 15));
}

class WizardRunTest : public ::testing::Test {
protected:
    // Must be declared before the controller: members are built in declaration order, and the
    // controller is given this host.
    FakeHost host;
    CWizardController wizard {host};

    // Goes forward to the step with the index.
    void GoTo(int index)
    {
        // Needs a started wizard and an index it really has. Next does nothing at the final step,
        // so a larger index would loop forever.
        while (wizard.GetWizard()->GetCurrentIndex() < index)
            wizard.Next();
    }
};

TEST_F(WizardRunTest, ModeChoiceSetsDescriptionAndNextStart)
{
    EXPECT_EQ(wizard.GetMode(), 1);
    EXPECT_EQ(wizard.GetDescription(), kWizardInitialDescription);
    wizard.ChooseMode(2);
    EXPECT_EQ(wizard.GetDescription(), kWizardModeLedText);
    wizard.ChooseMode(3);
    EXPECT_EQ(wizard.GetDescription(), kWizardModeMarkersText);
    wizard.ChooseMode(1);
    EXPECT_EQ(wizard.GetDescription(), kWizardModeContourText);
    // Mode 1 is preset but shows the initial text until a mode is chosen, so the two texts have to
    // differ for the checks above to tell them apart.
    EXPECT_NE(std::string(kWizardModeContourText), kWizardInitialDescription);
}

TEST_F(WizardRunTest, EachModeRunsThroughItsStepsEngagingTheNamedItems)
{
    struct Case {
        int mode;
        std::vector<unsigned> engaged;  // the highlighted settings item after each Next, 0 none
        unsigned firstTrackingItem;
    };
    // Each list is one shorter than the wizard's step count, as the first step is reached by Start
    // and not by Next: 16 entries for 17 steps, 15 for 16. The fifth entry is 0 because the arena
    // step lights its item in the other grid.
    const Case cases[] = {
        {1, {502, 505, 506, 507, 0, 604, 0, 0, 601, 603, 0, 604, 606, 711, 710, 710}, kItemBodyThreshold},
        {2, {502, 505, 506, 507, 0, 651, 655, 654, 651, 655, 654, 653, 711, 710, 710}, kItemPureColors},
        {3, {502, 505, 506, 507, 0, 651, 655, 658, 0, 651, 655, 658, 653, 711, 710, 710}, kItemPureColors},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // Assigns into the same object, so the controller keeps its host while the records of the
        // previous mode are wiped.
        host = FakeHost();
        wizard.ChooseMode(c.mode);
        wizard.Start();
        EXPECT_EQ(host.resetMode, c.mode);
        EXPECT_EQ(wizard.GetPage(), CWizardController::Page::Steps);
        EXPECT_EQ(wizard.GetCurrentStep()->title, "Camera Positioning");
        EXPECT_TRUE(host.highlighted.empty());
        // Entry i belongs to step index i + 1; the messages count steps from 1 and so print i + 2.
        for (size_t i = 0; i < c.engaged.size(); ++i) {
            wizard.Next();
            const unsigned expected = c.engaged[i];
            // Exactly one item is lit at a time: the last one is released first.
            if (expected == 0)
                EXPECT_TRUE(host.highlighted.empty()) << "step " << i + 2;
            else
                EXPECT_EQ(host.highlighted, std::set<unsigned> {expected}) << "step " << i + 2;
            if (wizard.GetCurrentStep()->target == "Arena") {
                EXPECT_EQ(host.arenaHighlighted, std::set<unsigned> {kItemArena});
            }
            // By the time this step is reached, the transparency must have been set. count() is
            // used because operator[] would add the entry and make the check pass next time.
            if (wizard.GetCurrentStep()->item == c.firstTrackingItem &&
                host.values.count(kItemContourTransparency) == 0)
                ADD_FAILURE() << "the first tracking step shows the contour";
            EXPECT_EQ(wizard.IsDoneShown(), i + 1 == c.engaged.size());
        }
        // The wizard unchecked the automatic camera controls and showed the contour.
        EXPECT_EQ(host.checks[kItemAutoContrast], false);
        EXPECT_EQ(host.checks[kItemAutoBrightness], false);
        EXPECT_EQ(host.checks[kItemShowContour], true);
        EXPECT_EQ(host.checks[kItemFillContour], true);
        EXPECT_EQ(host.values[kItemContourTransparency], 2);
        // Next at the final step does nothing; Done posts the finish.
        const int last = wizard.GetWizard()->GetCurrentIndex();
        wizard.Next();
        EXPECT_EQ(wizard.GetWizard()->GetCurrentIndex(), last);
        wizard.Done();
        EXPECT_EQ(host.finished, 1);
    }
}

TEST_F(WizardRunTest, BackUndoesTheCameraStepsAndHidesTheContourAtTheArena)
{
    wizard.ChooseMode(2);
    wizard.Start();
    GoTo(2);  // Auto Brightness
    // Wipes what the forward steps recorded, so the true expected below can only come from Back.
    host.checks.clear();
    wizard.Back();  // to Auto Contrast: cleared again, Auto Brightness checked again
    EXPECT_EQ(host.checks[kItemAutoContrast], false);
    EXPECT_EQ(host.checks[kItemAutoBrightness], true);
    EXPECT_EQ(host.highlighted, std::set<unsigned> {kItemContrast});
    wizard.Back();  // to step 1: Auto Contrast on again, nothing lit
    EXPECT_EQ(host.checks[kItemAutoContrast], true);
    EXPECT_TRUE(host.highlighted.empty());

    GoTo(6);  // pure colours: contour shown
    EXPECT_EQ(host.values[kItemContourTransparency], 2);
    wizard.Back();  // arena: contour hidden again
    EXPECT_EQ(host.checks[kItemShowContour], false);
    EXPECT_EQ(host.checks[kItemFillContour], false);
    EXPECT_EQ(host.values[kItemContourTransparency], 0);
    // With the settings pane open, the contour is hidden through its items and the filter is not
    // called.
    EXPECT_EQ(host.contourHidden, 0);

    // Without the settings pane the filter is told directly.
    host.propOpen = false;
    GoTo(6);
    // Closed a second time because stepping forward opens the settings pane again, and Back must
    // find it closed.
    host.propOpen = false;
    wizard.Back();
    EXPECT_EQ(host.contourHidden, 1);
}

TEST_F(WizardRunTest, BackFromTheFinalStepShowsNextAndBackFromTheFirstShowsTheModePage)
{
    wizard.ChooseMode(1);
    wizard.Start();
    // Index 16 is the final step of the 17 in mode 1.
    GoTo(16);
    EXPECT_TRUE(wizard.IsDoneShown());
    wizard.Back();
    EXPECT_FALSE(wizard.IsDoneShown());
    EXPECT_EQ(wizard.GetWizard()->GetCurrentIndex(), 15);
    // Ends on the first step, which still belongs to the steps page; one more Back is needed to
    // leave it.
    while (wizard.GetWizard()->HasPrevious())
        wizard.Back();
    EXPECT_EQ(wizard.GetPage(), CWizardController::Page::Steps);
    wizard.Back();
    EXPECT_EQ(wizard.GetPage(), CWizardController::Page::Mode);
    // Another mode after Back starts another wizard.
    wizard.ChooseMode(3);
    wizard.Start();
    EXPECT_EQ(host.resetMode, 3);
    EXPECT_STREQ(wizard.GetTitle(), "Reflective Colors Wizard");
    // Mode 1 has 17 steps too, so it is the title above that shows the wizard was really replaced.
    EXPECT_EQ(wizard.GetWizard()->GetCount(), 17);
}

TEST_F(WizardRunTest, ClosedPanesAreOpenedAndStepsWithoutItemClearTheSelection)
{
    host.propOpen = false;
    host.arenaOpen = false;
    // No mode was chosen, so the preset mode 1 runs.
    wizard.Start();
    wizard.Next();
    EXPECT_EQ(host.opened, std::vector<std::string> {"Prop"});
    GoTo(5);
    // Prop appears once although several steps used it: a pane that is already open is not opened
    // again.
    EXPECT_EQ(host.opened, (std::vector<std::string> {"Prop", "Arena"}));
    GoTo(7);  // background steps have no item
    EXPECT_EQ(host.selected, 0u);
    EXPECT_EQ(wizard.GetEngagedStep(), nullptr);
}

TEST_F(WizardRunTest, LeavingTheArenaStepSwitchesTheArenaModeOff)
{
    wizard.Start();
    GoTo(5);
    // Arriving at the arena step must not count, so the 1 below comes from leaving it.
    EXPECT_EQ(host.arenaModeOff, 0);
    wizard.Next();
    EXPECT_EQ(host.arenaModeOff, 1);
}

TEST_F(WizardRunTest, ItemsTheGridDoesNotHoldEngageNothing)
{
    // Replaces only the lookup; the recording of the base stays, so the sets can show that nothing
    // was touched.
    struct OddWizardHost : FakeHost {
        bool FindItem(const std::string&, unsigned, bool& category) override
        {
            category = false;
            return false;
        }
    } odd;
    // A separate controller is needed because the fixture's one is tied to the ordinary host.
    CWizardController w(odd);
    w.Start();
    w.Next();
    EXPECT_TRUE(odd.highlighted.empty());
    // A step whose item is not found skips its check box change as well as the highlight.
    EXPECT_TRUE(odd.checks.empty());
}

}  // namespace
