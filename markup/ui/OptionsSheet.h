#pragma once
// The Options sheet: General, File Import, Latency Correction, Display, Audio, Colors and
// Printing Options. Pages get copies of the settings and give them back only on OK; the
// colour pages work on the application's colour sets (their reset buttons at once).
#include "framework/widgets/SaveSelPropertySheet.h"
#include "markup/model/ColorSet.h"
#include "markup/model/OptionsValues.h"

#include <QWidget>

#include <vector>

class CSoundList;
class CSoundsPage;
class CVidarraApp;
class CZentColorPicker;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;

class CGenPage : public QWidget {
    Q_OBJECT
public:
    explicit CGenPage(QWidget* parent = nullptr);
    void Load(const OptionsValues& v);
    bool Store(OptionsValues& v);
    // The three Browse buttons: 0 project, 1 video, 2 neural data folder.
    void OnBrowse(int which);

    QLineEdit* m_dirs[3];
    QButtonGroup* m_useLastDir;
    QComboBox* m_saveBehavior;
    QLineEdit* m_clickAddAdv;
    QCheckBox* m_selectOccurrence;
};

class CFileImportPage : public QWidget {
    Q_OBJECT
public:
    explicit CFileImportPage(QWidget* parent = nullptr);
    void Load(const OptionsValues& v);
    bool Store(OptionsValues& v);

    QLineEdit* m_readBuffer;
    QLineEdit* m_chanBuf;
    QCheckBox* m_skipContinuous;
    QLineEdit* m_defaultFreq;
};

class CLatencyPage : public QWidget {
    Q_OBJECT
public:
    explicit CLatencyPage(QWidget* parent = nullptr);
    void Load(const OptionsValues& v);
    bool Store(OptionsValues& v);
    void UpdateControls();

    QCheckBox* m_doLatency;
    QLineEdit* m_latencyTime;
    QCheckBox* m_snapToFrame;
};

class CDispPage : public QWidget {
    Q_OBJECT
public:
    explicit CDispPage(QWidget* parent = nullptr);
    void Load(const OptionsValues& v);
    bool Store(OptionsValues& v);

    QLineEdit* m_animInterval;
    QCheckBox* m_showWelcome;
    QCheckBox* m_disableEmptySpike;
    QCheckBox* m_disableCont;
};

// Colors (screen) and Printing Options (printing): 22 colour pickers over a ColorSet.
class CColPage : public QWidget {
    Q_OBJECT
public:
    CColPage(ColorSet& colors, bool printing, QWidget* parent = nullptr);
    // Every picker shows the set's colour again.
    void ShowColors();
    void OnResetDisplay();
    void OnResetUnits();
    // OK: every picker's colour into the set.
    void Apply();
    bool WasShown() const { return m_shown; }

    std::vector<CZentColorPicker*> m_pickers;

protected:
    void showEvent(QShowEvent* e) override;

private:
    std::vector<COLORREF*> Entries();
    ColorSet& m_colors;
    bool m_printing;
    bool m_shown = false;
};

class COptionsSheet : public CSaveSelPropertySheet {
    Q_OBJECT
public:
    COptionsSheet(CVidarraApp& app, QWidget* parent = nullptr);

    // OK: each page checks and stores its fields; a refused field keeps the sheet open on its
    // page.
    void accept() override;
    const OptionsValues& Values() const { return m_values; }

    CGenPage* m_gen;
    CFileImportPage* m_import;
    CLatencyPage* m_latency;
    CDispPage* m_disp;
    CSoundsPage* m_sounds;
    CColPage* m_colors;
    CColPage* m_printColors;

private:
    OptionsValues m_values;
};

// Runs the sheet modally; on OK the settings go back into the application, then the display
// and options hints are broadcast. True on OK.
bool RunOptionsSheet(CVidarraApp& app, QWidget* parent);
