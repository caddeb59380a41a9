#pragma once
// The application object of VidarraMarkup: settings, the shared current position,
// undo file names, file-type registration and the start-up and shut-down roads.
// A plain object: steps that need windows go through the seams in CVidarraApp::Seams.

#include "markup/model/ColorSet.h"
#include "markup/model/SoundList.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CVidarraDoc;

// Keystroke, input-button and left-click modes of marker input.
enum InsertMode : int { IM_FIND = 1, IM_INSERT = 2, IM_SELECT = 3 };

// Settings of the video view (registry section "Video").
struct VideoSettings {
    bool ExpandToFit = true;
    int CrosshairSize = 15;
    COLORREF GridColor = 0x00C800;
    bool DrawGrid = false;
    int GridSpacing = 32;
    int TailLineWidth = 1;
    int TailLength = 30;
    bool Fade = true;
    COLORREF FadeToColor = 0x000000;
    COLORREF MarkerPointColor = 0xC80000;
    int MarkerSize = 2;
    int TailDrawEvery = 1;
    bool DrawTails = true;

    bool operator==(const VideoSettings&) const = default;
};

// What the welcome dialog answered.
struct WelcomeResult {
    bool cancelled = true;
    bool doNotShowAgain = false;
    int choice = 0;  // 1 new project, 2 open project, 3 open the selected recent project
    std::string selectedPath;  // for choice 3
};

class CVidarraApp {
public:
    // Steps of start-up, shut-down and the application commands that belong to
    // other parts of the program (main frame, sound list, dialogs, project opening).
    // An empty seam is skipped (or answers as noted).
    struct Seams {
        std::function<bool()> createMainFrame;  // false ends start-up; empty: no frame
        std::function<void()> showMainFrame;  // show with the saved placement
        std::function<WelcomeResult()> showWelcomeDialog;  // empty: as if cancelled
        std::function<std::optional<std::string>()>
            chooseProjectFile;  // Open Project dialog; empty: Dialogs()
        std::function<bool()> saveModified;  // the save-changes question; false = cancelled; empty: true
        std::function<bool(CVidarraDoc&, const std::string&)>
            openDocument;  // open a project into a new document
        std::function<bool(CVidarraDoc&)> newDocument;  // the new-project road on a new document
        std::function<void()> showOptions;  // the Options sheet
        std::function<void(const std::string& buildDate)> showAbout;
        std::function<void()> releaseDeviceCatalog;  // the record library's catalog when empty
    };

    CVidarraApp();
    ~CVidarraApp();
    CVidarraApp(const CVidarraApp&) = delete;
    CVidarraApp& operator=(const CVidarraApp&) = delete;

    Seams& GetSeams() { return m_seams; }

    // Command-line arguments after the program name; one positional path is taken.
    bool InitInstance(const std::vector<std::string>& args);
    int ExitInstance();

    // The open document, or null, also while the open or new road is still loading it:
    // modal boxes on that road run event loops in which panes repaint.
    CVidarraDoc* GetDocument() const { return m_documentReady ? m_document.get() : nullptr; }
    void CloseOpenProjects();
    // Asks to save, then opens path into a new document; null when cancelled or failed.
    CVidarraDoc* OpenDocumentFile(const std::string& path);
    // Creates a new document for the new-project road; null when cancelled or failed.
    CVidarraDoc* OnFileNew();
    void OpenProjectFile(const std::string& path);
    void OnFileOpen();
    void OnAppAbout();
    void OnToolsOptions();
    void OnProjectClosing();

    std::string GetUndoFileName(int step) const;
    const std::string& GetApplicationDir() const { return m_applicationDir; }
    const std::string& GetTempDir() const { return m_tempDir; }
    bool GetInitialFolderFlag() const { return m_initialFolder; }

    bool RegisterFileType(const std::string& programPath, const std::string& extension,
                          const std::string& progId, const std::string& description, int iconId);
    bool RegisterProjectFileType();

    // Removes leftover undo files of this process and of processes that no longer run.
    void CleanTempFolder();

    // Settings.
    void LoadSettings();
    void SaveSettings();
    void LoadVideoSettings();
    void SaveVideoSettings();
    double GetProfileDouble(const std::string& section, const std::string& key, double defaultValue);
    void WriteProfileDouble(const std::string& section, const std::string& key, double value);
    int GetProfileInt(const std::string& section, const std::string& key, int defaultValue);
    void WriteProfileInt(const std::string& section, const std::string& key, int value);
    std::string GetProfileString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue);
    void WriteProfileString(const std::string& section, const std::string& key, const std::string& value);

    // The recent-project list: ten slots, most recent first, empty slots "" (key section
    // "Recent File List", values File1..File10).
    static constexpr int kRecentFileCount = 10;
    void LoadStdProfileSettings();
    void SaveStdProfileSettings();
    const std::vector<std::string>& GetRecentFiles() const { return m_recentFiles; }
    void AddToRecentFileList(const std::string& path);
    void RemoveFromRecentFileList(const std::string& path);

    std::string GetProjectDir() const { return m_vkjDir; }
    std::string GetVideoDir() const { return m_vidDir; }
    std::string GetNeuralDir() const { return m_neuralDir; }

    // The sound list: made with the built-in sounds at start-up, gone after shut-down (null
    // before and after).
    CSoundList* GetSoundList() const { return m_soundList.get(); }

    // Current position.
    void SetTimeWindow(double start, double end, bool syncFrame);
    void SetCursorFraction(double fraction);
    void SetCurrentTime(int64_t ticks);
    int64_t GetCurrentTime() const;
    double GetCurrentTimeSeconds() const
    {
        return m_windowStart + m_cursorFraction * (m_windowEnd - m_windowStart);
    }
    void SetCurrentFrame(int index);
    void StepFrames(int n);
    void SetKeystrokeMode(int mode);
    void SetClickMode(int mode);
    void SetButtonMode(int mode);
    void ResetViewForProject();

    double GetWindowStart() const { return m_windowStart; }
    double GetWindowEnd() const { return m_windowEnd; }
    double GetCursorFraction() const { return m_cursorFraction; }
    int GetCurrentFrame() const { return m_currentFrame; }
    int GetKeystrokeMode() const { return m_keystrokeMode; }
    int GetClickMode() const { return m_clickMode; }
    int GetButtonMode() const { return m_buttonMode; }

    // Persistent settings (public fields, as the options pages and views read and edit them).
    std::string m_vkjDir, m_vidDir, m_neuralDir;
    bool m_useLastDir = true;
    int m_fileSaveBehavior = 0;
    double m_chanBufMB = 20.0;
    double m_defaultFreq = 40000.0;
    bool m_showWelcomeDlg = true;
    int m_clickAddAdv = 1;
    ColorSet m_colors;
    ColorSet m_printColors;
    int m_animTimerIntervalMsec = 50;
    bool m_disableEmptySpikeChs = true;
    bool m_disableContChs = true;
    bool m_hideInvalid = true;
    bool m_showUnitsInAudioView = false;
    int m_exportMarkerFileType = 0;
    int m_exportMarkerDelimiter = 0;
    bool m_doCoordsSnapToFrame = true;
    bool m_doLatencyCorrection = true;
    double m_latencyCorrectionTime = 0.021;
    VideoSettings m_video;

    // Run-time settings (not stored).
    int m_readBufferMB = 16;
    bool m_skipContinuous = false;
    bool m_selectOccurrenceForCurrentTime = true;
    bool m_lockToVideoFrames = true;

private:
    void SetDefaults();
    bool ParseCommandLine(const std::vector<std::string>& args);
    void InstallDesktopFileType(const std::string& programPath);
    CVidarraDoc* CreateDocument();
    void DocumentReady();
    // Tells the key store files that stopped a save, unless a group of saves is under way.
    void TellUnsavedKeys() const;

    Seams m_seams;
    // While above 0, saves leave the telling to the group's end: one message for every key.
    int m_keyStoreSavesHeld = 0;
    std::unique_ptr<CSoundList> m_soundList;
    std::unique_ptr<CVidarraDoc> m_document;
    bool m_documentReady = false;
    std::vector<std::string> m_recentFiles = std::vector<std::string>(kRecentFileCount);
    std::string m_applicationDir;
    std::string m_tempDir;
    bool m_initialFolder = true;
    std::string m_commandLinePath;

    double m_windowStart = 0.0;
    double m_windowEnd = 0.0;
    double m_cursorFraction = 0.5;
    int m_currentFrame = 0;
    int m_keystrokeMode = IM_FIND;
    int m_clickMode = IM_SELECT;
    int m_buttonMode = IM_FIND;
};

// The one application object of the process (like the class library's global app), or null.
CVidarraApp* GetVidarraApp();
