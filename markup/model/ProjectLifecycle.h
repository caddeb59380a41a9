#pragma once
// The document's side of creating, opening, saving and closing a project, and what
// that road asks of windows (the new-project wizard, the verify page, the frame-time
// scan under its dialog, the wait cursor). The program installs the real windows;
// tests script them. Free of widgets.

#include "platform/PathKinds.h"

#include <cstdint>
#include <functional>
#include <string>

class CVidarraApp;
class CVidarraDoc;

// The three paths the new-project wizard collects.
struct NewProjectPaths {
    std::string video;
    std::string neural;
    std::string project;
};

enum class VerifyAnswer { Cancel, Back, Continue };

class IProjectDialogs {
public:
    virtual ~IProjectDialogs() = default;

    // The new-project wizard on paths (round 0 is the first showing of a new road; the
    // wizard keeps its own state between rounds). The project path is a fresh proposal,
    // which the wizard takes only while the user has not chosen one. False = cancelled.
    virtual bool NewProjectWizard(int round, NewProjectPaths& paths);
    // The verify page after the chosen files were loaded once.
    virtual VerifyAnswer VerifyProject(CVidarraDoc& doc);
    // Reads the time of every frame of the open video into times (frame count values),
    // modally; true when all were read. The default runs the scan thread and waits.
    virtual bool ScanFrameTimes(CVidarraDoc& doc, double* times);
    // Wait cursor around long loads.
    virtual void BeginWait() { }
    virtual void EndWait() { }
};

// Not owned; null restores the default (wizard and verify cancelled, scan without a dialog).
void SetProjectDialogs(IProjectDialogs* dialogs);
IProjectDialogs& ProjectDialogs();

// Connects the application's open, new and save-changes roads to the document.
void InstallProjectRoads(CVidarraApp& app);

// The next free numbered name for path: "name-NN.ext" with NN one above the highest
// number in use ("%02d", growing past 99). extension (".vkj") replaces path's own first.
std::string MakeNumberedFileName(const std::string& path, const std::string& extension = "");

using platform::MoveFileNoReplace;
// Gives the file at from a second name (a hard link, or a whole copy where links are not
// possible) without ever replacing an existing file or taking the first name away; false with
// errno set (EEXIST when the target exists).
bool MakeBackupNoReplace(const std::string& from, const std::string& to);

// What identifies the bytes of a project file on disk, to tell a save whether another program
// (another instance) has written the file since this one read or wrote it.
struct ProjectFileStamp {
    bool known = false;
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t mtimeNs = 0;
    static ProjectFileStamp Of(const std::string& path);
    bool operator==(const ProjectFileStamp&) const = default;
};

// For tests: called with the name of each step of a save ("asked", "backup made", "written",
// "saved"), so a test can look at the files between the steps.
void SetSaveStepHookForTesting(std::function<void(const char* step)> hook);
void ReportSaveStep(const char* step);

// The main window's caption: "Vidarra Markup", and with a project "Vidarra Markup - name.vkj",
// marked "*" while it has unsaved changes. doc may be null.
std::string ProjectCaption(const CVidarraDoc* doc);

// File filters of the project road.
extern const char* const kNeuralFileFilter;
extern const char* const kVideoFileFilter;
extern const char* const kProjectFileFilter;
