// The frame's video library, folder and equipment commands.
#include "capture/app/MainFrame.h"

#include "capture/model/CodedMessages.h"
#include "capture/model/LibraryFiles.h"
#include "capture/ui/ChooseDir.h"
#include "capture/ui/EquipmentDlg.h"
#include "capture/ui/UpdateDlg.h"
#include "capture/ui/VideoLibrary.h"
#include "platform/MessageSink.h"

// True when the recording is not armed and the filter, if there is one, is not recording. The
// commands registered below use it as their enabled test, so they are greyed out while a recording
// is prepared or running. A missing filter counts as idle.
bool CMainFrame::IsIdle() const
{
    platform::TrackerFilter* filter = GetFilter();
    return !IsArmed() && !(filter && filter->IsRecording());
}

void CMainFrame::RegisterLibraryCommands()
{
    CCommandTable& t = GetCommandTable();
    // An empty optional means the dialog was cancelled, which lets the caller tell that apart from
    // a folder text accepted while blank.
    SetUpdateFolderDialog([this](const std::string& folder) -> std::optional<std::string> {
        CUpdateDlg dlg(this);
        dlg.SetFolder(folder);
        if (dlg.exec() != QDialog::Accepted)
            return std::nullopt;
        return dlg.GetFolder();
    });
    t.Register({.id = ID_FILE_VIDEO_LIBRARY,
                .text = "&Video Library ...",
                .handler = [this] { OnVideoLibrary(); },
                .enabled = [this] { return IsIdle() && !m_wizardOpen; },
                .buttonText = "Library",
                .statusTip = "Open Video Library"});
    // Unlike its two neighbours, this command does not look at m_wizardOpen, so it stays available
    // during a wizard run.
    t.Register({.id = ID_FILE_DATA_FOLDERS,
                .text = "Change Data &Folders ...",
                .handler = [this] { OnChangeDataFolders(); },
                .enabled = [this] { return IsIdle(); },
                .buttonText = "Folders",
                .statusTip = "Change Recording and Archive directories"});
    t.Register({.id = ID_FILE_EQUIPMENT,
                .text = "&External Equipment",
                .handler = [this] { OnExternalEquipment(); },
                .enabled = [this] { return IsIdle() && !m_wizardOpen; },
                .buttonText = "Equipment",
                .statusTip = "Change external equipment configuration"});
}

// Stores only: writing the configuration and applying the recording folder are left to the
// callers, OnDataFoldersChosen and OnVideoLibrary.
void CMainFrame::SetDataFolders(const std::string& recording, const std::string& archive)
{
    m_config.recordingFolder = NormalizeFolderText(recording);
    m_config.archiveFolder = NormalizeFolderText(archive);
}

void CMainFrame::SetUpdateFolder(const std::string& folder)
{
    m_config.updateFolder = NormalizeFolderText(folder);
}

void CMainFrame::OnExternalEquipment()
{
    CEquipmentDlg dlg(this);
    dlg.SetEquipment(m_config.equipment);
    if (dlg.exec() == QDialog::Accepted)
        OnExternalEquipmentChosen(dlg.GetEquipment());
}

void CMainFrame::OnChangeDataFolders()
{
    CChooseDir dlg(this);
    dlg.SetRecordingFolder(m_config.recordingFolder);
    dlg.SetArchiveFolder(m_config.archiveFolder);
    if (dlg.exec() != QDialog::Accepted)
        return;
    OnDataFoldersChosen(dlg.GetRecordingFolder(), dlg.GetArchiveFolder());
    UpdateCommandUI();
}

void CMainFrame::OnVideoLibrary()
{
    // Warnings only: the library opens whatever they say.
    CheckLibraryFolders();

    CVideoLibrary lib(this);
    lib.SetRecordingFolder(m_config.recordingFolder);
    lib.SetArchiveFolder(m_config.archiveFolder);
    lib.SetPreviewPlacement(m_config.previewWidth, m_config.previewHeight, m_config.previewX,
                            m_config.previewY);
    // The result is not looked at: placement and folders are read back however the dialog was
    // closed.
    lib.exec();

    // Collects both kinds of change, so the configuration is written once at the end, or not at
    // all when nothing differs.
    bool write = false;
    int w = 0, h = 0, x = 0, y = 0;
    lib.GetPreviewPlacement(w, h, x, y);
    if (w != m_config.previewWidth || h != m_config.previewHeight || x != m_config.previewX ||
        y != m_config.previewY) {
        m_config.previewWidth = w;
        m_config.previewHeight = h;
        m_config.previewX = x;
        m_config.previewY = y;
        write = true;
    }
    // Normalized first because the stored folders are too; otherwise a mere difference in spelling
    // would count as a change.
    const std::string recording = NormalizeFolderText(lib.GetRecordingFolder());
    const std::string archive = NormalizeFolderText(lib.GetArchiveFolder());
    if (recording != m_config.recordingFolder || archive != m_config.archiveFolder) {
        // Must be worked out before SetDataFolders, which overwrites the value it compares with.
        // If only the archive folder changed, the configuration is still written but
        // ApplyRecordingFolder is skipped.
        const bool recordingChanged = recording != m_config.recordingFolder;
        SetDataFolders(recording, archive);
        if (recordingChanged)
            ApplyRecordingFolder();
        write = true;
    }
    if (write)
        WriteConfigFile();
}
