/*
 * Builds the settings form from a copy of the given values and reads the controls back into a
 * second copy. Each control carries its number as its object name, and the lookup methods search
 * by that name. The caller's settings are not touched here, so the caller has to fetch GetValues
 * and apply the result.
 */
#include "markup/ui/VideoViewPropsDlg.h"

#include "framework/widgets/ColorPicker.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QSpinBox* MakeSpin(QWidget* parent, int id, int low, int high, int value)
{
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QString::number(id));
    // The range goes first because QSpinBox limits a value to the range in force. Its default
    // maximum is 99, so a stored 200 would shrink to 99.
    spin->setRange(low, high);
    spin->setValue(value);
    return spin;
}

QCheckBox* MakeCheck(QWidget* parent, int id, const char* text, bool on)
{
    auto* check = new QCheckBox(QString::fromUtf8(text), parent);
    check->setObjectName(QString::number(id));
    check->setChecked(on);
    return check;
}

CZentColorPicker* MakeColor(QWidget* parent, int id, uint32_t color)
{
    auto* button = new CZentColorPicker(parent);
    button->setObjectName(QString::number(id));
    button->SetColor(color);
    return button;
}

}  // namespace

CVideoViewPropsDlg::CVideoViewPropsDlg(const VideoSettings& values, QWidget* parent)
    : QDialog(parent),
      m_values(values)
{
    setWindowTitle(tr("Video View Properties"));
    setObjectName(QString::number(IDD));

    m_fit = MakeCheck(this, 1482, "Resize Video to Fit Window", values.ExpandToFit);

    auto* rendering = new QGroupBox(tr("Rendering"), this);
    // Each spin box pulls a value outside its range to the nearest limit: a stored size of 1500
    // shows as 999, and GetValues then returns 999.
    m_crosshair = MakeSpin(rendering, 1016, 0, 999, values.CrosshairSize);
    m_grid = MakeCheck(rendering, 1019, "Draw Grid Lines :", values.DrawGrid);
    // Starting at 1 means the form cannot return a spacing of zero or less.
    m_spacing = MakeSpin(rendering, 1009, 1, 999, values.GridSpacing);
    m_gridColor = MakeColor(rendering, 1068, values.GridColor);
    auto* renderingForm = new QFormLayout(rendering);
    renderingForm->addRow(tr("Coordinate Marker Crosshairs Size :"), m_crosshair);
    auto* gridRow = new QHBoxLayout;
    gridRow->addWidget(m_grid);
    gridRow->addWidget(new QLabel(tr("Spacing :"), rendering));
    gridRow->addWidget(m_spacing);
    gridRow->addWidget(new QLabel(tr("Color :"), rendering));
    gridRow->addWidget(m_gridColor);
    renderingForm->addRow(gridRow);

    auto* tails = new QGroupBox(tr("Tails"), this);
    m_tails = MakeCheck(tails, 1483, "Render Tails", values.DrawTails);
    // The 200 is the same limit as kMaxTailLength but is written out here and in GetValues, so a
    // change has to reach all three places.
    m_length = MakeSpin(tails, 1006, 0, 200, std::clamp(values.TailLength, 0, 200));
    m_lineWidth = MakeSpin(tails, 1007, 0, 999, values.TailLineWidth);
    m_fade = MakeCheck(tails, 1013, "Fade", values.Fade);
    m_fadeTo = MakeColor(tails, 1069, values.FadeToColor);
    auto* tailsForm = new QFormLayout(tails);
    tailsForm->addRow(m_tails);
    tailsForm->addRow(tr("Length :"), m_length);
    tailsForm->addRow(tr("Line Width :"), m_lineWidth);
    auto* fadeRow = new QHBoxLayout;
    fadeRow->addWidget(m_fade);
    fadeRow->addWidget(new QLabel(tr("Fade-to Color : "), tails));
    fadeRow->addWidget(m_fadeTo);
    tailsForm->addRow(fadeRow);

    auto* dots = new QGroupBox(tr("Previous Position Dots Along Tails"), this);
    m_dotColor = MakeColor(dots, 1061, values.MarkerPointColor);
    m_dotSize = MakeSpin(dots, 1010, 0, 999, values.MarkerSize);
    // An interval below 1 is shown as 1, which puts a dot on every tail point.
    m_drawEvery = MakeSpin(dots, 1020, 1, 9999999, std::max(values.TailDrawEvery, 1));
    auto* dotsForm = new QFormLayout(dots);
    dotsForm->addRow(tr("Color :"), m_dotColor);
    dotsForm->addRow(tr("Size :"), m_dotSize);
    dotsForm->addRow(tr("Draw Every :"), m_drawEvery);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // OK only closes the dialog with the accepted result. The controls live on as its children, so
    // GetValues still works after that.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_fit);
    layout->addWidget(rendering);
    layout->addWidget(tails);
    layout->addWidget(dots);
    layout->addWidget(buttons);
}

VideoSettings CVideoViewPropsDlg::GetValues() const
{
    // Starting from the stored copy carries over any setting that has no control in this form.
    VideoSettings v = m_values;
    v.ExpandToFit = m_fit->isChecked();
    v.CrosshairSize = m_crosshair->value();
    v.DrawGrid = m_grid->isChecked();
    v.GridSpacing = m_spacing->value();
    v.GridColor = m_gridColor->GetColor();
    v.DrawTails = m_tails->isChecked();
    v.TailLength = std::min(m_length->value(), 200);
    v.TailLineWidth = m_lineWidth->value();
    v.Fade = m_fade->isChecked();
    v.FadeToColor = m_fadeTo->GetColor();
    v.MarkerPointColor = m_dotColor->GetColor();
    v.MarkerSize = m_dotSize->value();
    v.TailDrawEvery = m_drawEvery->value();
    return v;
}

// findChild searches nested children too, so controls inside the group boxes are found. An unknown
// number, or one that belongs to another control type, gives null.
QCheckBox* CVideoViewPropsDlg::CheckBox(int id) const { return findChild<QCheckBox*>(QString::number(id)); }

QSpinBox* CVideoViewPropsDlg::SpinBox(int editId) const
{
    return findChild<QSpinBox*>(QString::number(editId));
}

CZentColorPicker* CVideoViewPropsDlg::ColorButton(int id) const
{
    return findChild<CZentColorPicker*>(QString::number(id));
}
