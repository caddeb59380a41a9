#pragma once
// The status-bar progress pane as the process's progress sink: long operations in non-widget
// code report through platform::Progress() and the frame shows it.
#include "platform/Progress.h"

class CZentMainFrame;

class CStatusProgress : public platform::ProgressSink {
public:
    explicit CStatusProgress(CZentMainFrame* frame) : m_frame(frame) { }
    void BeginProgress(const std::string& text) override;
    void SetProgress(int percent) override;
    void EndProgress() override;

private:
    CZentMainFrame* m_frame;
    int m_depth = 0;
};
