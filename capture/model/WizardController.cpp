/*
 * Drives a wizard run: takes the chosen mode, has the host reset for it, then walks the steps and
 * highlights the grid row each one points at. Start picks the wizard, and Next and Back do nothing
 * while m_current is null. On each move ResetStepTarget first undoes the old row through
 * m_engaged, then the new step is engaged and may replace that pointer. Grid and filter changes
 * all go through CWizardHost.
 */
#include "capture/model/WizardController.h"

CWizardController::CWizardController(CWizardHost& host) : m_host(host) { }

void CWizardController::ChooseMode(int mode)
{
    switch (mode) {
    case 2:
        m_description = kWizardModeLedText;
        break;
    case 3:
        m_description = kWizardModeMarkersText;
        break;
    default:
        // Normalises other values, so m_mode is 1, 2 or 3 after this call.
        mode = 1;
        m_description = kWizardModeContourText;
        break;
    }
    m_mode = mode;
}

void CWizardController::Start()
{
    // A refused reset leaves page, title and current wizard as they were.
    if (!m_host.ResetForWizard(m_mode))
        return;
    m_title = WizardTitleOf(m_mode);
    m_current = m_mode == 2 ? static_cast<CWizard*>(&m_led)
        : m_mode == 3       ? static_cast<CWizard*>(&m_markers)
                            : static_cast<CWizard*>(&m_body);
    // The wizards are members and keep their index between runs, so a restart must rewind.
    m_current->SetCurrentIndex(0);
    m_page = Page::Steps;
    m_doneShown = false;
}

void CWizardController::EngagePropStep(const CWizardStep& step, bool forward)
{
    if (!m_host.IsGridOpen(kWizardTargetProp))
        m_host.OpenGrid(kWizardTargetProp);
    if (step.item == 0) {
        m_host.ClearSelection(kWizardTargetProp);
        m_engaged = nullptr;
        return;
    }
    // Set before the lookup, so it names this step even if the row is not found; ResetStepTarget
    // looks the row up again.
    m_engaged = &step;
    bool category = false;
    if (!m_host.FindItem(kWizardTargetProp, step.item, category) || category)
        return;
    // The automatic camera controls are switched off, and the manual value beside them engaged.
    if (step.item == kItemAutoContrast) {
        m_host.CheckItem(kItemAutoContrast, false);
        m_host.HighlightItem(kWizardTargetProp, kItemContrast, true);
        m_host.SelectItem(kWizardTargetProp, kItemContrast);
        // Going back means coming from the brightness step, which switched Auto Brightness off, so
        // it is ticked again here.
        if (!forward) {
            m_host.CheckItem(kItemAutoBrightness, true);
            m_host.Redraw(kWizardTargetProp);
        }
        return;
    }
    if (step.item == kItemAutoBrightness) {
        m_host.CheckItem(kItemAutoBrightness, false);
        m_host.HighlightItem(kWizardTargetProp, kItemBrightness, true);
        m_host.SelectItem(kWizardTargetProp, kItemBrightness);
        if (!forward)
            m_host.Redraw(kWizardTargetProp);
        return;
    }
    m_host.HighlightItem(kWizardTargetProp, step.item, true);
    m_host.SelectItem(kWizardTargetProp, step.item);
    m_host.Redraw(kWizardTargetProp);
    // The first tracking step shows what is found.
    if (forward && (step.item == kItemPureColors || step.item == kItemBodyThreshold)) {
        m_host.CheckItem(kItemShowContour, true);
        m_host.CheckItem(kItemFillContour, true);
        m_host.SetItemValue(kItemContourTransparency, 2);
    }
}

void CWizardController::EngageArenaStep(const CWizardStep& step)
{
    if (!m_host.IsGridOpen(kWizardTargetArena))
        m_host.OpenGrid(kWizardTargetArena);
    if (step.item == 0) {
        m_host.ClearSelection(kWizardTargetArena);
        m_engaged = nullptr;
        return;
    }
    m_engaged = &step;
    bool category = false;
    if (!m_host.FindItem(kWizardTargetArena, step.item, category))
        return;
    // A category row is selected but not highlighted; the settings grid skips such rows
    // altogether.
    if (!category)
        m_host.HighlightItem(kWizardTargetArena, step.item, true);
    m_host.SelectItem(kWizardTargetArena, step.item);
    m_host.Redraw(kWizardTargetArena);
}

void CWizardController::Next()
{
    if (!m_current || !m_current->HasNext())
        return;
    m_current->Next();
    // Must run before engaging, which overwrites m_engaged and would leave the old row lit.
    ResetStepTarget();
    const CWizardStep& step = *m_current->GetCurrentStep();
    if (step.final)
        m_doneShown = true;
    if (step.target == kWizardTargetProp)
        EngagePropStep(step, true);
    else if (step.target == kWizardTargetArena)
        EngageArenaStep(step);
}

void CWizardController::Back()
{
    if (!m_current)
        return;
    if (!m_current->HasPrevious()) {
        // Back to the mode page; the run stays open until the wizard is finished.
        m_page = Page::Mode;
        return;
    }
    m_current->Previous();
    ResetStepTarget();
    // The final step is the last one, so any step reached by going back is not final.
    m_doneShown = false;
    const CWizardStep& step = *m_current->GetCurrentStep();
    if (step.target.empty()) {
        // Undoes the contrast step, which switched the automatic control off; with the grid closed
        // there is no row to tick, so the host is asked directly.
        if (m_current->GetCurrentIndex() == 0) {
            if (m_host.IsGridOpen(kWizardTargetProp))
                m_host.CheckItem(kItemAutoContrast, true);
            else
                m_host.SetAutoContrast(true);
        }
    } else if (step.target == kWizardTargetProp) {
        EngagePropStep(step, false);
    } else if (step.target == kWizardTargetArena) {
        EngageArenaStep(step);
        // Back at the arena the contour is hidden again.
        if (step.item == kItemArena) {
            // Reverses what EngagePropStep set on the way forward: contour and fill on,
            // transparency 2.
            if (m_host.IsGridOpen(kWizardTargetProp)) {
                m_host.CheckItem(kItemShowContour, false);
                m_host.CheckItem(kItemFillContour, false);
                m_host.SetItemValue(kItemContourTransparency, 0);
            } else {
                m_host.HideContourInFilter();
            }
        }
    }
}

// Only notifies the host; page, step and m_doneShown stay unchanged.
void CWizardController::Done() { m_host.PostFinished(); }

void CWizardController::ResetStepTarget()
{
    if (!m_engaged)
        return;
    const unsigned item = m_engaged->item;
    // A grid closed since the step was engaged is left alone and not reopened.
    if (m_engaged->target == kWizardTargetProp && m_host.IsGridOpen(kWizardTargetProp)) {
        bool category = false;
        if (m_host.FindItem(kWizardTargetProp, item, category) && !category) {
            // Mirrors the substitution in EngagePropStep: for item 501 the lit row is 502, and for
            // 504 it is 505. Clearing the step's own item would leave the manual row highlighted.
            const unsigned lit = item == kItemAutoContrast ? kItemContrast
                : item == kItemAutoBrightness              ? kItemBrightness
                                                           : item;
            m_host.HighlightItem(kWizardTargetProp, lit, false);
            m_host.SelectParent(kWizardTargetProp, item);
            m_host.Redraw(kWizardTargetProp);
        }
    } else if (m_engaged->target == kWizardTargetArena && m_host.IsGridOpen(kWizardTargetArena)) {
        m_host.SelectParent(kWizardTargetArena, item);
        m_host.ArenaModeOff();
        m_host.Redraw(kWizardTargetArena);
    }
}
