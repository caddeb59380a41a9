#pragma once
// File, folder and colour dialogs of the programs.
#include <QString>

#include "platform/DialogProvider.h"

namespace platform {

class QtDialogProvider : public DialogProvider {
public:
    std::optional<std::string> OpenFileName(const std::string& title, const std::string& startFolder,
                                            const std::string& filter, const std::string& fileName) override;
    std::optional<std::string> SaveFileName(const std::string& title, const std::string& startFolder,
                                            const std::string& defaultName, const std::string& filter,
                                            const std::string& defaultExtension = std::string()) override;
    std::optional<std::string> ChooseFolder(const std::string& title,
                                            const std::string& startFolder) override;
    std::optional<uint32_t> ChooseColor(uint32_t initialColorRef) override;
};

// "Name (*.ext)|*.ext|..." to Qt's "Name (*.ext);;..." (patterns from the second field).
QString ToQtFilter(const std::string& filter);

}  // namespace platform
