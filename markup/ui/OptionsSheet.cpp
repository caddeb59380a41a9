/*
 * Runs the application's options dialog as a tabbed sheet whose settings travel through one
 * OptionsValues copy. The constructor takes that copy from the application and four pages load
 * their widgets from it. On accept those pages validate their fields and write to a scratch copy,
 * which replaces the sheet's copy only when no page refuses; RunOptionsSheet then writes it back
 * and broadcasts the change. The two color pages bypass this path: they refer to the application's
 * own color sets and write into them directly.
 */
#include "markup/ui/OptionsSheet.h"

#include "framework/widgets/ColorPicker.h"
#include "framework/widgets/FieldValidation.h"
#include "markup/model/UpdateHints.h"
#include "markup/model/VidarraApp.h"
#include "markup/ui/SoundDialogs.h"
#include "markup/ui/ZentBrowseDirDlg.h"
#include "platform/MessageSink.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {

// Returns the field without a parent; it gets one when its layout is attached to a page. A width
// of 0 means no limit, and a positive one caps the field at that many pixels.
QLineEdit* NewEdit(const char* name, int width = 0)
{
    auto* e = new QLineEdit;
    e->setObjectName(QString::fromUtf8(name));
    if (width > 0)
        e->setMaximumWidth(width);
    return e;
}

QCheckBox* NewCheck(const char* text, const char* name)
{
    auto* c = new QCheckBox(QString::fromUtf8(text));
    c->setObjectName(QString::fromUtf8(name));
    return c;
}

QString Number(double v) { return FormatFieldNumber(v); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// General

CGenPage::CGenPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("GeneralPage"));
    auto* layout = new QVBoxLayout(this);
    const char* labels[3] = {
        "Initial Directory for Project (.vkj) Files:", "Initial Directory for Video Files:",
        "Initial Directory for Neural Data Files:"};
    const char* names[3] = {"vkjDir", "vidDir", "neuralDir"};
    for (int i = 0; i < 3; ++i) {
        layout->addWidget(new QLabel(QString::fromUtf8(labels[i])));
        auto* row = new QHBoxLayout;
        m_dirs[i] = NewEdit(names[i]);
        row->addWidget(m_dirs[i], 1);
        auto* browse = new QPushButton(QStringLiteral("Browse..."));
        browse->setObjectName(QStringLiteral("browse%1").arg(i));
        // The index is captured by value because the loop variable is gone by the time a button is
        // clicked.
        connect(browse, &QPushButton::clicked, this, [this, i]() { OnBrowse(i); });
        row->addWidget(browse);
        // Attaching the row to the page's layout gives the widgets in it their parent, and with it
        // their owner.
        layout->addLayout(row);
    }
    m_useLastDir = new QButtonGroup(this);
    auto* same = new QRadioButton(QStringLiteral("Always use the same Initial Directories"));
    auto* last = new QRadioButton(
        QStringLiteral("Use the last directory of the previous session as Initial Directory"));
    // The button ids are the values of the setting, 0 for fixed directories and 1 for the last one
    // used, so Load and Store translate by id and not by the order on screen.
    m_useLastDir->addButton(same, 0);
    m_useLastDir->addButton(last, 1);
    layout->addWidget(same);
    layout->addWidget(last);
    m_saveBehavior = new QComboBox;
    m_saveBehavior->setObjectName(QStringLiteral("fileSaveBehavior"));
    // The position in this list is the stored value, so reordering or inserting entries changes
    // what saved settings mean. The upper bound of 4 in Load belongs to these five entries and
    // must move with them.
    m_saveBehavior->addItems(
        {QStringLiteral("Preserve Original, prompt for new filename (defaults to filename-0n)"),
         QStringLiteral("Overwrite Original, backup to filename-0n before each save"),
         QStringLiteral("Overwrite Original, backup to filename-0n on first save only"),
         QStringLiteral("Overwrite Original, backup to filename-0n and update each save"),
         QStringLiteral("Overwrite Original, do not backup")});
    layout->addWidget(m_saveBehavior);
    auto* adv = new QHBoxLayout;
    adv->addWidget(new QLabel(QStringLiteral("Number of Frames to Advance During Click-To-Add : ")));
    m_clickAddAdv = NewEdit("clickAddAdv", 60);
    adv->addWidget(m_clickAddAdv);
    adv->addStretch();
    layout->addLayout(adv);
    m_selectOccurrence = NewCheck("Select Marker Occurrence For Current Time", "selectOccurrence");
    layout->addWidget(m_selectOccurrence);
    layout->addStretch();
}

void CGenPage::Load(const OptionsValues& v)
{
    m_dirs[0]->setText(QString::fromStdString(v.vkjDir));
    m_dirs[1]->setText(QString::fromStdString(v.vidDir));
    m_dirs[2]->setText(QString::fromStdString(v.neuralDir));
    // Any nonzero value selects the second button, and Store writes it back as plain 1.
    m_useLastDir->button(v.useLastDir != 0 ? 1 : 0)->setChecked(true);
    // An index outside the list would leave the box with no selection, and Store would then read
    // -1. The clamp picks the nearest entry instead: 7 becomes 4 and -2 becomes 0.
    m_saveBehavior->setCurrentIndex(std::clamp(v.fileSaveBehavior, 0, 4));
    m_clickAddAdv->setText(QString::number(v.clickAddAdv));
    m_selectOccurrence->setChecked(v.selectOccurrenceForCurrentTime);
}

// The one numeric field is validated before v is touched, so a refused number leaves v as it came
// in. Returning false makes the sheet's accept stop with the dialog still open.
bool CGenPage::Store(OptionsValues& v)
{
    const std::optional<int> adv = ValidateInteger(m_clickAddAdv);
    if (!adv)
        return false;
    v.vkjDir = m_dirs[0]->text().toStdString();
    v.vidDir = m_dirs[1]->text().toStdString();
    v.neuralDir = m_dirs[2]->text().toStdString();
    v.useLastDir = m_useLastDir->checkedId() == 1 ? 1 : 0;
    v.fileSaveBehavior = m_saveBehavior->currentIndex();
    v.clickAddAdv = *adv;
    v.selectOccurrenceForCurrentTime = m_selectOccurrence->isChecked();
    return true;
}

// Starts browsing from the text now in the field, including edits not stored yet. Any result other
// than IDOK leaves the field alone, and a chosen folder reaches the settings only through Store.
void CGenPage::OnBrowse(int which)
{
    const char* titles[3] = {"Select Project File (vkj) Directory", "Select Video File Directory",
                             "Select Neural Data File Directory"};
    CZentBrowseDirDlg dlg(this, titles[which], m_dirs[which]->text().toStdString());
    if (dlg.DoModal() == platform::IDOK)
        m_dirs[which]->setText(QString::fromStdString(dlg.GetFolder()));
}

// ---------------------------------------------------------------------------------------------
// File Import

CFileImportPage::CFileImportPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FileImportPage"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Reading Buffer Size for data files (MB) :")), 0, 0);
    m_readBuffer = NewEdit("readBufferMB", 80);
    grid->addWidget(m_readBuffer, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("(there are approximately 4000 waveforms per MB)")), 1, 0, 1,
                    2);
    grid->addWidget(new QLabel(QStringLiteral("Channel Buffer size for continuous data (MB) :")), 2, 0);
    m_chanBuf = NewEdit("chanBufMB", 80);
    grid->addWidget(m_chanBuf, 2, 1);
    m_skipContinuous = NewCheck("Disable loading continuous data channels for ZQX files", "skipContinuous");
    grid->addWidget(m_skipContinuous, 3, 0, 1, 2);
    grid->addWidget(
        new QLabel(QStringLiteral("Default Timestamp Frequency (if not specified in loaded file) : ")), 4, 0);
    m_defaultFreq = NewEdit("defaultFreq", 80);
    grid->addWidget(m_defaultFreq, 4, 1);
    grid->setRowStretch(5, 1);
}

void CFileImportPage::Load(const OptionsValues& v)
{
    m_readBuffer->setText(QString::number(v.readBufferMB));
    m_chanBuf->setText(Number(v.chanBufMB));
    m_skipContinuous->setChecked(v.skipContinuous);
    m_defaultFreq->setText(Number(v.defaultFreq));
}

// The three numbers are checked before the first assignment, so v is either updated completely or
// not at all. The checks follow the fields from top to bottom and end at the first refusal, so the
// user deals with one field at a time.
bool CFileImportPage::Store(OptionsValues& v)
{
    const std::optional<int> read = ValidateInteger(m_readBuffer);
    if (!read)
        return false;
    const std::optional<double> chan = ValidateNumber(m_chanBuf, kChanBufMBMin, kChanBufMBMax);
    if (!chan)
        return false;
    // Every project without a frequency of its own divides by this one.
    const std::optional<double> freq = ValidatePositiveNumber(m_defaultFreq);
    if (!freq)
        return false;
    v.readBufferMB = *read;
    v.chanBufMB = *chan;
    v.skipContinuous = m_skipContinuous->isChecked();
    v.defaultFreq = *freq;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Latency Correction

CLatencyPage::CLatencyPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("LatencyPage"));
    auto* layout = new QVBoxLayout(this);
    m_doLatency =
        NewCheck("Automatically compensate for video latency by adjusting Frame and Position Markers",
                 "doLatencyCorrection");
    layout->addWidget(m_doLatency);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Amount of time to shift Markers :")));
    m_latencyTime = NewEdit("latencyCorrectionTime", 80);
    row->addWidget(m_latencyTime);
    row->addWidget(new QLabel(QStringLiteral("seconds")));
    row->addStretch();
    layout->addLayout(row);
    m_snapToFrame =
        NewCheck("Automatically snap Position Markers imported from .zqx files to the previous Frame Marker",
                 "snapToFrame");
    layout->addWidget(m_snapToFrame);
    layout->addStretch();
    connect(m_doLatency, &QCheckBox::clicked, this, &CLatencyPage::UpdateControls);
}

// The time can be edited only while the compensation is switched on. Disabling the field keeps its
// text, so checking the box again brings the same number back.
void CLatencyPage::UpdateControls() { m_latencyTime->setEnabled(m_doLatency->isChecked()); }

void CLatencyPage::Load(const OptionsValues& v)
{
    m_doLatency->setChecked(v.doLatencyCorrection);
    m_latencyTime->setText(Number(v.latencyCorrectionTime));
    m_snapToFrame->setChecked(v.doCoordsSnapToFrame);
    // setChecked does not emit clicked, so the connection made in the constructor does not run
    // during loading. Without this call the time field could stay enabled with the box unchecked,
    // or the reverse.
    UpdateControls();
}

bool CLatencyPage::Store(OptionsValues& v)
{
    const std::optional<double> t = ValidateNumber(m_latencyTime);
    if (!t)
        return false;
    // The time is stored whether or not the box is checked, so switching the correction off keeps
    // the number for later.
    v.doLatencyCorrection = m_doLatency->isChecked();
    v.latencyCorrectionTime = *t;
    v.doCoordsSnapToFrame = m_snapToFrame->isChecked();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Display

CDispPage::CDispPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("DisplayPage"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Update Animation Every ")));
    m_animInterval = NewEdit("animTimerInterval", 60);
    row->addWidget(m_animInterval);
    row->addWidget(new QLabel(QStringLiteral("Milliseconds")));
    row->addStretch();
    layout->addLayout(row);
    m_showWelcome = NewCheck("Initially show 'Welcome To Vidarra Markup' Dialog Box ", "showWelcome");
    m_disableEmptySpike = NewCheck("Initially disable empty Spike Channels", "disableEmptySpike");
    m_disableCont = NewCheck("Initially disable Continuous Channels", "disableCont");
    layout->addWidget(m_showWelcome);
    layout->addWidget(m_disableEmptySpike);
    layout->addWidget(m_disableCont);
    layout->addStretch();
}

void CDispPage::Load(const OptionsValues& v)
{
    m_animInterval->setText(QString::number(v.animTimerIntervalMsec));
    m_showWelcome->setChecked(v.showWelcomeDlg);
    m_disableEmptySpike->setChecked(v.disableEmptySpikeChs);
    m_disableCont->setChecked(v.disableContChs);
}

// The interval is the only field that can be refused, and it is checked first so that v receives
// the four display settings together or none of them.
bool CDispPage::Store(OptionsValues& v)
{
    const std::optional<int> interval = ValidateInteger(m_animInterval);
    if (!interval)
        return false;
    v.animTimerIntervalMsec = *interval;
    v.showWelcomeDlg = m_showWelcome->isChecked();
    v.disableEmptySpikeChs = m_disableEmptySpike->isChecked();
    v.disableContChs = m_disableCont->isChecked();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Colors and Printing Options

namespace {

struct ColorControl {
    const char* label;
    int entry;  // -1 Backgr, -2 Text, -3 Grid, -4 Selection, -5 Invalid, 0 .. 16 Unit
};
// The order must match the first five pointers returned by CColPage::Entries, because pickers and
// colors are paired by position.
constexpr ColorControl kDisplayControls[] = {
    {"Background:", -1}, {"Text:", -2}, {"Grid and zero line:", -3}, {"Selection:", -4}, {"Invalidated:", -5},
};
// One letter for each sorted unit; the constructor's loop reads sixteen of them, so the string and
// that loop have to change together.
const char* const kUnitLetters = "abcdefghijklmnop";

}  // namespace

// The color set is kept by reference and must outlive the page. The printing flag selects the
// object name, the title of the unit group and the defaults that the display reset applies.
CColPage::CColPage(ColorSet& colors, bool printing, QWidget* parent)
    : QWidget(parent),
      m_colors(colors),
      m_printing(printing)
{
    setObjectName(printing ? QStringLiteral("PrintingPage") : QStringLiteral("ColorsPage"));
    // Places a label with its picker to the right and appends the picker to m_pickers. The order
    // of the calls fixes the picker's index, so a call inserted in the middle shifts the later
    // colors unless Entries gets a pointer at the same place.
    auto picker = [this](QGridLayout* grid, int row, int col, const QString& label) {
        grid->addWidget(new QLabel(label), row, col);
        auto* p = new CZentColorPicker;
        grid->addWidget(p, row, col + 1);
        m_pickers.push_back(p);
    };
    auto* layout = new QHBoxLayout(this);
    auto* display = new QGroupBox(QStringLiteral("Display Elements"));
    auto* dGrid = new QGridLayout(display);
    for (int i = 0; i < 5; ++i)
        picker(dGrid, i, 0, QString::fromUtf8(kDisplayControls[i].label));
    auto* resetDisplay = new QPushButton(QStringLiteral("Reset Colors to Defaults"));
    resetDisplay->setObjectName(QStringLiteral("resetDisplayColors"));
    dGrid->addWidget(resetDisplay, 6, 0, 1, 2);
    // The spare height goes to the empty row 5, which pushes the reset button in row 6 to the
    // bottom of the group.
    dGrid->setRowStretch(5, 1);
    auto* units = new QGroupBox(printing ? QStringLiteral("Unit Colors") : QStringLiteral("Units"));
    auto* uGrid = new QGridLayout(units);
    // This is the sixth picker, index 5, which pairs it with Unit[0].
    picker(uGrid, 0, 0, QStringLiteral("Unsorted:"));
    // Lays the units out in two blocks of eight, each using one grid column for labels and one for
    // pickers. For i = 10 the letter is k, the row is 3, the label goes to column 2 and the picker
    // to column 3; its index in m_pickers is 16, which Entries pairs with Unit[11].
    for (int i = 0; i < 16; ++i)
        picker(uGrid, 1 + i % 8, (i / 8) * 2, QStringLiteral("Unit %1:").arg(QChar(kUnitLetters[i])));
    auto* resetUnits = new QPushButton(QStringLiteral("Reset Colors to Defaults"));
    resetUnits->setObjectName(QStringLiteral("resetUnitColors"));
    uGrid->addWidget(resetUnits, 9, 0, 1, 4);
    layout->addWidget(display);
    layout->addWidget(units);
    connect(resetDisplay, &QPushButton::clicked, this, &CColPage::OnResetDisplay);
    connect(resetUnits, &QPushButton::clicked, this, &CColPage::OnResetUnits);
    // Has to come after the last picker is created, since it only fills pickers already in
    // m_pickers.
    ShowColors();
}

// Returns pointers into the color set in picker order: five display colors, then Unit[0] to
// Unit[16], 22 in all. ShowColors reads through them and Apply writes through them, so one list
// keeps both directions in step.
std::vector<COLORREF*> CColPage::Entries()
{
    std::vector<COLORREF*> e = {&m_colors.Backgr, &m_colors.Text, &m_colors.Grid, &m_colors.Selection,
                                &m_colors.Invalid};
    for (int u = 0; u <= 16; ++u)
        e.push_back(&m_colors.Unit[u]);
    return e;
}

void CColPage::ShowColors()
{
    const std::vector<COLORREF*> entries = Entries();
    // Stopping at the shorter list keeps the index valid in both, but it does not notice entries
    // that are in a different order.
    for (size_t i = 0; i < m_pickers.size() && i < entries.size(); ++i)
        m_pickers[i]->SetColor(*entries[i]);
}

void CColPage::OnResetDisplay()
{
    if (m_printing)
        m_colors.SetPrintDefaults();
    else
        m_colors.SetDisplayDefaults();
    // The defaults went into the color set only. Without this refresh the pickers would still show
    // the old colors, and Apply would write those back over the defaults.
    ShowColors();
}

void CColPage::OnResetUnits()
{
    m_colors.SetUnitDefaults();
    ShowColors();
}

// Copies the pickers into the color set that the page refers to, so the change takes effect there
// at once. The sheet calls this only for a page that has been shown.
void CColPage::Apply()
{
    const std::vector<COLORREF*> entries = Entries();
    for (size_t i = 0; i < m_pickers.size() && i < entries.size(); ++i)
        *entries[i] = m_pickers[i]->GetColor();
}

// A page in a tab widget gets a show event when its tab comes to the front, so the flag records
// that this page has been opened. It stays set when the user moves to another tab.
void CColPage::showEvent(QShowEvent* e)
{
    m_shown = true;
    QWidget::showEvent(e);
}

// ---------------------------------------------------------------------------------------------
// The sheet

COptionsSheet::COptionsSheet(CVidarraApp& app, QWidget* parent)
    : CSaveSelPropertySheet(QStringLiteral("Options"), parent),
      m_values(OptionsValues::FromApp(app))
{
    setObjectName(QStringLiteral("OptionsSheet"));
    m_gen = new CGenPage;
    m_import = new CFileImportPage;
    m_latency = new CLatencyPage;
    m_disp = new CDispPage;
    // An empty stand-by list for an application without a sound list. Being static, it outlives
    // the sheet however the page holds on to it.
    static CSoundList noSounds;
    m_sounds = new CSoundsPage(app.GetSoundList() ? *app.GetSoundList() : noSounds);
    m_colors = new CColPage(app.m_colors, false);
    m_printColors = new CColPage(app.m_printColors, true);
    AddPage(m_gen, QStringLiteral("General"));
    AddPage(m_import, QStringLiteral("File Import"));
    AddPage(m_latency, QStringLiteral("Latency Correction"));
    AddPage(m_disp, QStringLiteral("Display"));
    AddPage(m_sounds, QStringLiteral("Audio"));
    AddPage(m_colors, QStringLiteral("Colors"));
    AddPage(m_printColors, QStringLiteral("Printing Options"));
    // Loading goes straight to the widgets, so the pages must exist by now. The color pages are
    // absent here because they filled their pickers in their own constructors, and the audio page
    // takes a single flag from the settings.
    m_gen->Load(m_values);
    m_import->Load(m_values);
    m_latency->Load(m_values);
    m_disp->Load(m_values);
    m_sounds->SetShowUnits(m_values.showUnitsInAudioView);
    resize(640, 480);
}

void COptionsSheet::accept()
{
    // The pages write to a copy. If the third page refuses, what the first two stored is dropped
    // with v and m_values stays unchanged.
    OptionsValues v = m_values;
    struct Page {
        QWidget* widget;
        std::function<bool()> store;
    };
    // The lambdas hold v by reference, which is valid because they run only within this call. The
    // order of the entries is the order in which pages are checked.
    const Page pages[] = {
        {m_gen, [&]() { return m_gen->Store(v); }},
        {m_import, [&]() { return m_import->Store(v); }},
        {m_latency, [&]() { return m_latency->Store(v); }},
        {m_disp, [&]() { return m_disp->Store(v); }},
    };
    // Each page is checked while it shows, so a refused field can take the focus.
    const int current = Tabs()->currentIndex();
    for (const Page& p : pages) {
        Tabs()->setCurrentWidget(p.widget);
        // Leaving before the base class accept keeps the dialog open, with the refusing page in
        // front.
        if (!p.store())
            return;
    }
    // The loop ends with the Display page in front. The user's own tab is put back before the base
    // class accept runs, so that call does not find Display as the current tab.
    Tabs()->setCurrentIndex(current);
    v.showUnitsInAudioView = m_sounds->ShowUnits();
    m_values = v;
    // Comes after the last possible refusal, because Apply changes the application's colors
    // directly. The loop above does not step through the color pages, so checking cannot mark them
    // as shown; a page the user never opened leaves its colors alone.
    for (CColPage* page : {m_colors, m_printColors})
        if (page->WasShown())
            page->Apply();
    CSaveSelPropertySheet::accept();
}

// Returns true only when the sheet was accepted. Except for the colors, which the color pages
// write themselves, nothing from the sheet's settings copy reaches the application before ToApp.
bool RunOptionsSheet(CVidarraApp& app, QWidget* parent)
{
    COptionsSheet sheet(app, parent);
    if (sheet.exec() != QDialog::Accepted)
        return false;
    sheet.Values().ToApp(app);
    // The hints go out after ToApp, so receivers that read the application's settings find the new
    // values.
    BroadcastHint(HINT_DISPLAY_OPTIONS_CHANGED);
    BroadcastHint(HINT_OPTIONS_CHANGED);
    return true;
}
