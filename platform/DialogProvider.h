#pragma once
// File, folder and colour dialogs without widgets: the programs install the Qt provider,
// tests a scripted one. Filters are in the "Name (*.ext)|*.ext|" form.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class DialogProvider {
public:
    virtual ~DialogProvider() = default;
    // Each returns nothing when the user cancels. A file name given to the open dialog is
    // shown as chosen; a full path also picks the folder the dialog starts in.
    virtual std::optional<std::string> OpenFileName(const std::string& title, const std::string& startFolder,
                                                    const std::string& filter,
                                                    const std::string& fileName = std::string());
    // A typed name without an extension gets defaultExtension (without its dot) before the
    // dialog asks whether to replace an existing file.
    virtual std::optional<std::string> SaveFileName(const std::string& title, const std::string& startFolder,
                                                    const std::string& defaultName, const std::string& filter,
                                                    const std::string& defaultExtension = std::string());
    virtual std::optional<std::string> ChooseFolder(const std::string& title, const std::string& startFolder);
    // Colours are COLORREF (0x00BBGGRR).
    virtual std::optional<uint32_t> ChooseColor(uint32_t initialColorRef);
};

// Not owned; null restores the default provider, which cancels every dialog.
void SetDialogProvider(DialogProvider* provider);
DialogProvider& Dialogs();

// For tests: answers from queues (an empty queue cancels) and records every call.
class ScriptedDialogProvider : public DialogProvider {
public:
    struct Call {
        std::string kind;  // "open", "save", "folder", "color"
        std::string title, startFolder, defaultName, filter;
        uint32_t initialColor = 0;
        std::string defaultExtension;
    };
    std::vector<Call> calls;
    std::deque<std::optional<std::string>> fileAnswers;  // open and save
    std::deque<std::optional<std::string>> folderAnswers;
    std::deque<std::optional<uint32_t>> colorAnswers;

    std::optional<std::string> OpenFileName(const std::string& title, const std::string& startFolder,
                                            const std::string& filter, const std::string& fileName) override;
    std::optional<std::string> SaveFileName(const std::string& title, const std::string& startFolder,
                                            const std::string& defaultName, const std::string& filter,
                                            const std::string& defaultExtension = std::string()) override;
    std::optional<std::string> ChooseFolder(const std::string& title,
                                            const std::string& startFolder) override;
    std::optional<uint32_t> ChooseColor(uint32_t initialColorRef) override;
};

// Installs a provider for its lifetime and then puts the previous one back.
class ScopedDialogProvider {
public:
    explicit ScopedDialogProvider(DialogProvider* provider);
    ~ScopedDialogProvider();
    ScopedDialogProvider(const ScopedDialogProvider&) = delete;
    ScopedDialogProvider& operator=(const ScopedDialogProvider&) = delete;

private:
    DialogProvider* m_previous;
};

// Splits a "Name (*.ext)|*.ext;*.e2|..." filter into (name, patterns) pairs.
std::vector<std::pair<std::string, std::vector<std::string>>> ParseDialogFilter(const std::string& filter);

}  // namespace platform
