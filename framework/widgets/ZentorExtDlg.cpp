/*
 * Shows which program opens each of a fixed set of file extensions and rewrites the registry
 * entries when the user presses OK. The constructor locates the programs and reads the present
 * associations into m_current, which selects the starting button in each column. A row number
 * means the same thing throughout: the program rows come first, then no association, then other.
 * accept collects one row per column and hands them to Apply, which deletes and rewrites the keys.
 */
#include "framework/widgets/ZentorExtDlg.h"

#include "framework/base/GuiSettings.h"
#include "framework/base/InstallPaths.h"
#include "platform/Registry.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include <filesystem>

using platform::Registry;
using platform::RegRoot;

namespace {

// The position in kProgramInfo is also the button row and the value ReadAssociation returns, so
// the order must match rowLabels in the constructor. The icons array has one entry per extension
// column.
struct ProgramInfo {
    const char* label;
    const char* file;
    std::array<int, CZentorExtDlg::kExtensions> icons;
};
constexpr ProgramInfo kProgramInfo[CZentorExtDlg::kPrograms] = {
    {"Lumsift", "Lumsift", {0, 0, 0, 0, 0}},
    {"NeuroExplorer", "nex", {0, 0, 0, 0, 0}},
    {"ZentUtil", "ZentUtil", {-131, -132, 0, -133, 0}},
    {"Vidarra Markup", "VidarraMarkup", {0, 0, 0, 0, 0}},
    {"Morvane", "Morvane", {0, 0, 0, 0, 0}},
};

// The position in kExtensionInfo is the column number, used alike for the buttons, m_current and
// the icons of each program.
struct ExtensionInfo {
    const char* group;
    const char* extension;
    const char* progId;
    const char* description;
};
constexpr ExtensionInfo kExtensionInfo[CZentorExtDlg::kExtensions] = {
    {".ZQX", ".zqx", "zentor.zqx.1", "Zentor ZQX Document"},
    {".KFV", ".kfv", "zentor.kfv.1", "Zentor KFV Document"},
    {".NEX", ".nex", "zentor.nex.1", "NeuroExplorer Document"},
    {".VKJ", ".vkj", "zentor.vkj.1", "Zentor Vidarra Markup Document"},
    {".KQ", ".kq", "zentor.kq.1", "Zentor Morvane Document"},
};

// Buttons the dialog disables from the start, by column: rows (the "other" row always).
bool DisabledFromStart(int column, int row)
{
    if (row == CZentorExtDlg::kOther)
        return true;
    // Column 2, for example, blocks rows 2 to 4, which leaves rows 0, 1 and "no association" (row
    // 5) to choose from. Row 5 stays enabled in every column.
    switch (column) {
    case 0:
    case 1:
        return row == 3 || row == 4;
    case 2:
        return row >= 2 && row <= 4;
    case 3:
        return row == 0 || row == 1 || row == 4;
    case 4:
        return row <= 3;
    default:
        return false;
    }
}

std::string Canonical(const std::string& path)
{
    std::error_code ec;
    // The error_code overload reports a missing file without throwing, and the path then comes
    // back unchanged. ReadAssociation resolves both sides this way, so a link and its target
    // compare equal.
    const auto c = std::filesystem::canonical(path, ec);
    return ec ? path : c.string();
}

// The program of an open command: its first quoted token, or its first word.
std::string CommandProgram(const std::string& command)
{
    const size_t start = command.find_first_not_of(' ');
    if (start == std::string::npos)
        return std::string();
    // A quoted path may contain spaces: "/opt/my apps/nex" "%1" gives /opt/my apps/nex, while nex
    // %1 gives nex. A missing closing quote gives an empty result, which the caller treats as no
    // association.
    if (command[start] == '"') {
        const size_t end = command.find('"', start + 1);
        return end == std::string::npos ? std::string() : command.substr(start + 1, end - start - 1);
    }
    const size_t end = command.find(' ', start);
    return command.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

CZentorExtDlg::CZentorExtDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Manage File Associations"));
    const CZentInstallPaths paths;
    for (int p = 0; p < kPrograms; ++p) {
        m_programs[p].fileName = std::string(kProgramInfo[p].file) + kProgramSuffix;
        // An empty path marks a program that was not found; its buttons are disabled and
        // ReadAssociation passes over it.
        m_programs[p].fullPath = paths.FindFile(m_programs[p].fileName);
        m_programs[p].iconIndex = kProgramInfo[p].icons;
    }
    for (int c = 0; c < kExtensions; ++c)
        m_current[c] = ReadAssociation(c);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(QStringLiteral("Review and select the associated program for Zentor extensions.")));
    auto* grid = new QGridLayout;
    const char* rowLabels[7] = {"Lumsift", "NeuroExplorer",  "ZentUtil", "Vidarra Markup",
                                "Morvane", "no association", "other"};
    // Labels start at grid row 1 and each group box spans rows 0 to 7, which leaves row 0 beside
    // the box titles.
    for (int r = 0; r < 7; ++r)
        grid->addWidget(new QLabel(QString::fromUtf8(rowLabels[r])), r + 1, 0);
    for (int c = 0; c < kExtensions; ++c) {
        auto* box = new QGroupBox(QString::fromUtf8(kExtensionInfo[c].group));
        auto* boxLayout = new QVBoxLayout(box);
        // The group makes the seven buttons of one column exclusive among themselves, with the row
        // number as id.
        auto* group = new QButtonGroup(box);
        for (int r = 0; r < 7; ++r) {
            auto* b = new QRadioButton;
            b->setObjectName(QStringLiteral("ext%1_%2").arg(c).arg(r));
            group->addButton(b, r);
            boxLayout->addWidget(b);
            bool enabled = !DisabledFromStart(c, r);
            if (r < kPrograms && m_programs[r].fullPath.empty())
                enabled = false;
            b->setEnabled(enabled);
            m_buttons[c][r] = b;
        }
        // Checking works on a disabled button too, so a foreign program shows up as "other"
        // although the user cannot pick that row.
        m_buttons[c][m_current[c]]->setChecked(true);
        grid->addWidget(box, 0, c + 1, 8, 1);
    }
    layout->addLayout(grid);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &CZentorExtDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

int CZentorExtDlg::ReadAssociation(int column) const
{
    // Two lookups: the extension names a program id, and that id holds the open command. For .zqx
    // the id may be zentor.zqx.1, whose command is under zentor.zqx.1\shell\open\command. A gap
    // anywhere along the way counts as no association.
    const std::optional<std::string> progId =
        Registry::GetString(RegRoot::HKCR, kExtensionInfo[column].extension, "");
    if (!progId || progId->empty())
        return kNoAssociation;
    const std::optional<std::string> command =
        Registry::GetString(RegRoot::HKCR, *progId + "\\shell\\open\\command", "");
    if (!command)
        return kNoAssociation;
    const std::string program = CommandProgram(*command);
    if (program.empty())
        return kNoAssociation;
    const std::string canonical = Canonical(program);
    for (int p = 0; p < kPrograms; ++p)
        if (!m_programs[p].fullPath.empty() && Canonical(m_programs[p].fullPath) == canonical)
            return p;
    // A command exists, but its program is none of those located for this dialog.
    return kOther;
}

void CZentorExtDlg::Apply(const std::array<int, kExtensions>& chosen) const
{
    for (int c = 0; c < kExtensions; ++c) {
        const int r = chosen[c];
        // An association with a foreign program is left untouched unless the user picked another
        // row.
        if (r == kOther && m_current[c] == kOther)
            continue;
        const ExtensionInfo& e = kExtensionInfo[c];
        // A failed write leaves the extension as far as it was written; a file of the store that
        // stopped it (a full disk, a lock that cannot be used) is told below. A key that is not
        // there counts as deleted, or a new extension could never be associated.
        auto remove = [](const std::string& key) {
            return !Registry::KeyExists(RegRoot::HKCR, key) || Registry::DeleteKey(RegRoot::HKCR, key);
        };
        // Both keys go first, whatever the choice, so no old values remain below them. If a
        // deletion fails, only this extension is skipped and the loop goes on.
        if (!remove(e.extension) || !remove(e.progId))
            continue;
        // "No association" ends here, with the deletion as its whole effect.
        if (r < 0 || r >= kPrograms)
            continue;
        const ProgramRec& p = m_programs[r];
        // The icon value is the path, a comma and the index: ZentUtil in column 0 ends in ",-131".
        const std::string icon = p.fullPath + "," + std::to_string(p.iconIndex[c]);
        // The extension is written last and the chain stops at the first failure, so it never
        // points to a program id whose command was not written. The "%1" in the command is literal
        // text that stands for the opened file.
        const std::string key = e.progId;
        (void)(Registry::SetString(RegRoot::HKCR, key, "", e.description) &&
               Registry::SetString(RegRoot::HKCR, key + "\\DefaultIcon", "", icon) &&
               Registry::SetString(RegRoot::HKCR, key + "\\shell\\open\\command", "",
                                   "\"" + p.fullPath + "\" \"%1\"") &&
               Registry::SetString(RegRoot::HKCR, e.extension, "", e.progId));
    }
    TellUnwritableKeyStoreFiles();
}

void CZentorExtDlg::accept()
{
    std::array<int, kExtensions> chosen {};
    for (int c = 0; c < kExtensions; ++c) {
        // Starts from the association read at opening, which stands if no button in the column is
        // checked.
        chosen[c] = m_current[c];
        for (int r = 0; r < 7; ++r)
            if (m_buttons[c][r]->isChecked())
                chosen[c] = r;
    }
    // Only OK leads here, since Cancel is connected to reject, so closing the dialog that way
    // writes nothing.
    Apply(chosen);
    QDialog::accept();
}
