#pragma once
// What the recording control needs of the capture frame, answered by the frame and its panes.
#include "capture/model/RecordingControl.h"

class CMainFrame;

class CRecordingFrameLink : public IRecordingFrame {
public:
    explicit CRecordingFrameLink(CMainFrame& frame) : m_frame(frame) { }
    bool HasCamera() const override;
    bool IsCreatingPolygon() const override;
    bool IsWizardOpen() const override;
    bool IsShrunkLayout() const override;
    const std::string& GetEquipment() const override;
    void LockSettingsPanes() override;
    void UnlockSettingsPanes() override;
    void ClearZoneSelection() override;
    void ShowNextFileName(const std::string& name) override;
    void OnBackgroundReady(bool valid) override;
    void RedrawStatusBar() override;

private:
    template <typename Fn> void ForEachRecordingPane(Fn fn) const;
    CMainFrame& m_frame;
};
