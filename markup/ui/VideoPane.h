#pragma once
// The docking pane that hosts the video view.

#include "framework/widgets/ZentPane.h"

inline constexpr int ID_VIDEO_PANE = 33159;

class CVideoPane : public CZentPane {
public:
    CVideoPane();

    QString GetTitle() const override;
    QSize GetDefaultSize() const override { return QSize(600, 500); }
};
