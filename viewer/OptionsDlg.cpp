/*
 * Builds the options form from a copy of the settings and reads it back into a new settings value
 * on demand. The constructor creates each input already filled in, grouped into boxes on a
 * two-column grid. OK and Apply take the same path: Values lays the inputs over the stored copy,
 * the result becomes the new copy, and the callback receives it. Cancel only closes the dialog, so
 * what an earlier Apply handed over stays in force.
 */
#include "viewer/OptionsDlg.h"

#include "framework/widgets/ColorPicker.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace vistrel {
namespace {

// The colour goes in and comes back out through Values in the form the settings store, without
// conversion. The parent owns the widget.
CZentColorPicker* Well(uint32_t colour, QWidget* parent)
{
    auto* w = new CZentColorPicker(parent);
    w->SetColor(colour);
    return w;
}

QSpinBox* Number(int value, int low, int high, QWidget* parent)
{
    auto* s = new QSpinBox(parent);
    // The range has to come first: a new spin box accepts only 0 to 99, so setting 500 before it
    // would leave 99. A stored value outside the limits is clamped, and Values then returns the
    // clamped one.
    s->setRange(low, high);
    s->setValue(value);
    return s;
}

}  // namespace

COptionsDlg::COptionsDlg(const VistrelSettings& settings, std::function<void(const VistrelSettings&)> apply,
                         QWidget* parent)
    : QDialog(parent),
      m_base(settings),
      m_apply(std::move(apply))
{
    setWindowTitle(QStringLiteral("Options"));
    auto* grid = new QGridLayout(this);

    auto* view = new QGroupBox(QStringLiteral("View"), this);
    auto* viewForm = new QFormLayout(view);
    background = Well(settings.BackgroundColor, view);
    axes = Well(settings.AxesColor, view);
    currentMarker = Number(settings.CurrPtMarkerPtSize, 0, 999, view);
    drawGrid = new QCheckBox(view);
    drawGrid->setChecked(settings.DrawGrid);
    // Starts at 1 because the view divides the field size by the spacing.
    spacing = Number(settings.GridSpacing, 1, 999, view);
    gridColor = Well(settings.GridLineColor, view);
    viewForm->addRow(QStringLiteral("Background Color :"), background);
    viewForm->addRow(QStringLiteral("Axis and Label Color :"), axes);
    viewForm->addRow(QStringLiteral("Current Position Marker Size :"), currentMarker);
    viewForm->addRow(QStringLiteral("Draw Grid Lines :"), drawGrid);
    viewForm->addRow(QStringLiteral("Spacing :"), spacing);
    viewForm->addRow(QStringLiteral("Color :"), gridColor);
    grid->addWidget(view, 0, 0);

    auto* positions = new QGroupBox(QStringLiteral("Colors For Positions"), this);
    auto* posForm = new QFormLayout(positions);
    color1 = Well(settings.Color1, positions);
    color2 = Well(settings.Color2, positions);
    color3 = Well(settings.Color3, positions);
    posForm->addRow(QStringLiteral("First :"), color1);
    posForm->addRow(QStringLiteral("Second :"), color2);
    posForm->addRow(QStringLiteral("Third :"), color3);
    grid->addWidget(positions, 0, 1);

    auto* tails = new QGroupBox(QStringLiteral("Tails"), this);
    auto* tailForm = new QFormLayout(tails);
    length = Number(settings.MaxTailLength, 0, 999, tails);
    // 0 is allowed and still draws: Qt treats a pen of width 0 as one pixel wide at any scale.
    lineWidth = Number(settings.LineWidth, 0, 999, tails);
    fade = new QCheckBox(QStringLiteral("Fade"), tails);
    fade->setChecked(settings.Fade);
    tailForm->addRow(QStringLiteral("Length :"), length);
    tailForm->addRow(QStringLiteral("Line Width :"), lineWidth);
    tailForm->addRow(fade);
    grid->addWidget(tails, 1, 0);

    auto* markers = new QGroupBox(QStringLiteral("Data Point Markers Along Tails"), this);
    auto* markerForm = new QFormLayout(markers);
    pointColor = Well(settings.PointColor, markers);
    // 0 turns the markers off, since the view draws them only from size 1.
    markerSize = Number(settings.MarkerPtSize, 0, 999, markers);
    // The view marks points by a remainder with this number, so 1 means every point.
    drawEvery = Number(settings.TailDrawEvery, 1, 999, markers);
    markerForm->addRow(QStringLiteral("Color :"), pointColor);
    markerForm->addRow(QStringLiteral("Size :"), markerSize);
    markerForm->addRow(QStringLiteral("Draw Every :"), drawEvery);
    grid->addWidget(markers, 1, 1);

    auto* motion = new QGroupBox(QStringLiteral("Motion Level"), this);
    auto* motionForm = new QFormLayout(motion);
    motionBk = Well(settings.MotionLevelBkColor, motion);
    motionLine = Well(settings.MotionLevelLineColor, motion);
    motionGrid = Well(settings.MotionLevelGridColor, motion);
    // Whole seconds only: a stored 12.7 shows as 12, and 0.5 becomes 0 and is then raised to 1.
    // Pressing OK without touching the field therefore still drops the fraction.
    timeRange = Number(static_cast<int>(std::lround(std::trunc(settings.MotionRangeSecs))), 1, 999, motion);
    timeRange->setSuffix(QStringLiteral(" (secs)"));
    motionForm->addRow(QStringLiteral("Background Color :"), motionBk);
    motionForm->addRow(QStringLiteral("Line Color :"), motionLine);
    motionForm->addRow(QStringLiteral("Grid Color :"), motionGrid);
    motionForm->addRow(QStringLiteral("Time Range to View :"), timeRange);
    grid->addWidget(motion, 2, 0);

    auto* di = new QGroupBox(QStringLiteral("Multiple DI Board Operation"), this);
    auto* diLayout = new QVBoxLayout(di);
    // Radio buttons with the same parent exclude each other in Qt, so checking one is enough.
    // WhichDI 1 and 2 select the single boards and any other value falls back to this one.
    eitherDI = new QRadioButton(QStringLiteral("Either DI"), di);
    firstDI = new QRadioButton(QStringLiteral("First DI Only"), di);
    secondDI = new QRadioButton(QStringLiteral("Second DI Only"), di);
    (settings.WhichDI == 1 ? firstDI : settings.WhichDI == 2 ? secondDI : eitherDI)->setChecked(true);
    diLayout->addWidget(eitherDI);
    diLayout->addWidget(firstDI);
    diLayout->addWidget(secondDI);
    grid->addWidget(di, 2, 1);

    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
    // The settings are handed over before the dialog closes, so the callback runs while it is
    // still open.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        Apply();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The Apply button does not emit accepted, so it needs its own connection and leaves the
    // dialog open.
    connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, &COptionsDlg::Apply);
    // Spans both columns below the three rows of boxes.
    grid->addWidget(buttons, 3, 0, 1, 2);
}

VistrelSettings COptionsDlg::Values() const
{
    // Starts from the stored copy so that settings without an input here, such as FitToWindow,
    // AutoScroll and DrawArrows, pass through unchanged. A new input needs a line both here and in
    // the constructor, or its edits are lost.
    VistrelSettings s = m_base;
    s.BackgroundColor = background->GetColor();
    s.AxesColor = axes->GetColor();
    s.GridLineColor = gridColor->GetColor();
    s.Color1 = color1->GetColor();
    s.Color2 = color2->GetColor();
    s.Color3 = color3->GetColor();
    s.PointColor = pointColor->GetColor();
    s.MotionLevelBkColor = motionBk->GetColor();
    s.MotionLevelLineColor = motionLine->GetColor();
    s.MotionLevelGridColor = motionGrid->GetColor();
    s.CurrPtMarkerPtSize = currentMarker->value();
    s.DrawGrid = drawGrid->isChecked();
    s.GridSpacing = spacing->value();
    s.MaxTailLength = length->value();
    s.LineWidth = lineWidth->value();
    s.Fade = fade->isChecked();
    s.MarkerPtSize = markerSize->value();
    s.TailDrawEvery = drawEvery->value();
    s.MotionRangeSecs = timeRange->value();
    // The reverse of the constructor's choice; a stored value other than 1 or 2 comes back as 0.
    s.WhichDI = firstDI->isChecked() ? 1 : secondDI->isChecked() ? 2 : 0;
    return s;
}

void COptionsDlg::Apply()
{
    // Keeps the applied values as the base for the next read, so a second Apply builds on the
    // first.
    m_base = Values();
    // Calling an empty std::function throws, so a dialog without a callback only updates its own
    // copy.
    if (m_apply)
        m_apply(m_base);
}

}  // namespace vistrel
