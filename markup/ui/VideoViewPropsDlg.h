#pragma once
// "Video View Properties": edits a copy of the video view settings; the view
// takes the values over on OK.

#include "markup/model/VidarraApp.h"

#include <QDialog>

class QCheckBox;
class QSpinBox;
class CZentColorPicker;

class CVideoViewPropsDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 229;

    CVideoViewPropsDlg(const VideoSettings& values, QWidget* parent = nullptr);

    // The values as the controls show them now.
    VideoSettings GetValues() const;

    // For tests: the controls by their resource ids.
    QCheckBox* CheckBox(int id) const;
    QSpinBox* SpinBox(int editId) const;
    CZentColorPicker* ColorButton(int id) const;

private:
    VideoSettings m_values;
    QCheckBox* m_fit = nullptr;  // 1482
    QSpinBox* m_crosshair = nullptr;  // 1016
    QCheckBox* m_grid = nullptr;  // 1019
    QSpinBox* m_spacing = nullptr;  // 1009
    CZentColorPicker* m_gridColor = nullptr;  // 1068
    QCheckBox* m_tails = nullptr;  // 1483
    QSpinBox* m_length = nullptr;  // 1006
    QSpinBox* m_lineWidth = nullptr;  // 1007
    QCheckBox* m_fade = nullptr;  // 1013
    CZentColorPicker* m_fadeTo = nullptr;  // 1069
    CZentColorPicker* m_dotColor = nullptr;  // 1061
    QSpinBox* m_dotSize = nullptr;  // 1010
    QSpinBox* m_drawEvery = nullptr;  // 1020
};
