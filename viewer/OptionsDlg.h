#pragma once
// The options dialog ("Options"): colours, sizes, tails, markers, the motion chart and the
// digital-input board. OK and Apply hand the values to the frame; Cancel changes nothing.
#include "viewer/model/VistrelSettings.h"

#include <QDialog>

#include <functional>

class CZentColorPicker;
class QCheckBox;
class QRadioButton;
class QSpinBox;

namespace vistrel {

class COptionsDlg : public QDialog {
    Q_OBJECT
public:
    // apply receives the edited settings at OK and Apply.
    COptionsDlg(const VistrelSettings& settings, std::function<void(const VistrelSettings&)> apply,
                QWidget* parent = nullptr);

    VistrelSettings Values() const;
    void Apply();

    CZentColorPicker* background;  // 1062
    CZentColorPicker* axes;  // 1069
    CZentColorPicker* gridColor;  // 1068
    CZentColorPicker* color1;  // 1060
    CZentColorPicker* color2;  // 1064
    CZentColorPicker* color3;  // 1065
    CZentColorPicker* pointColor;  // 1061
    CZentColorPicker* motionBk;  // 1066
    CZentColorPicker* motionLine;  // 1063
    CZentColorPicker* motionGrid;  // 1067
    QSpinBox* currentMarker;  // 1016
    QCheckBox* drawGrid;  // 1019
    QSpinBox* spacing;  // 1009
    QSpinBox* length;  // 1006
    QSpinBox* lineWidth;  // 1007
    QCheckBox* fade;  // 1013
    QSpinBox* markerSize;  // 1010
    QSpinBox* drawEvery;  // 1020
    QSpinBox* timeRange;  // 1014
    QRadioButton* eitherDI;  // 1026
    QRadioButton* firstDI;  // 1027
    QRadioButton* secondDI;  // 1028

private:
    VistrelSettings m_base;
    std::function<void(const VistrelSettings&)> m_apply;
};

}  // namespace vistrel
