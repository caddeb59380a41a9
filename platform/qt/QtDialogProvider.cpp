/*
 * Shows Qt's file, folder and colour dialogs over the active window and turns the results into
 * plain strings and colour numbers, with nullopt when the user cancels. The open and save dialogs
 * share the helpers that build the filter and the starting path. The last function puts the
 * dialogs, the message sink and the sound device in place for the whole process.
 */
#include "platform/qt/QtDialogProvider.h"
#include "platform/qt/QtSoundDevice.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QStringList>
#include <clocale>

#include "platform/ColorRef.h"
#include "platform/qt/QtMessageSink.h"
#include "platform/qt/QtSeams.h"

namespace platform {

QString ToQtFilter(const std::string& filter)
{
    QStringList entries;
    // A name "Images (*.png;*.jpg)" with the patterns "*.png" and "*.jpg" becomes "Images (*.png
    // *.jpg)": the old parentheses are cut off and rebuilt from the parsed patterns.
    for (const auto& [name, patterns] : ParseDialogFilter(filter)) {
        QString qname = QString::fromStdString(name);
        // Qt takes the patterns from the parentheses; keep the name and name the patterns.
        int paren = qname.indexOf('(');
        QString label = paren >= 0 ? qname.left(paren).trimmed() : qname.trimmed();
        QStringList pats;
        // "*.*" would skip names without a dot here.
        for (const std::string& p : patterns)
            pats << (p == "*.*" ? QStringLiteral("*") : QString::fromStdString(p));
        // Both values go in with one arg call, so a "%2" inside a label stays as it is; chained
        // calls would replace it.
        entries << QStringLiteral("%1 (%2)").arg(label, pats.join(' '));
    }
    return entries.join(QStringLiteral(";;"));
}

// Where a file dialog starts: the folder, or the file name in it; a full path names both.
static QString StartPath(const std::string& folder, const std::string& fileName)
{
    if (!fileName.empty() && fileName.front() == '/')
        return QString::fromStdString(fileName);
    QString start = QString::fromStdString(folder);
    // "/data" and "a.csv" give "/data/a.csv". An empty folder gives "a.csv" alone, since a slash
    // put in front would point at the root.
    if (!fileName.empty()) {
        if (!start.isEmpty() && !start.endsWith('/'))
            start += '/';
        start += QString::fromStdString(fileName);
    }
    return start;
}

std::optional<std::string> QtDialogProvider::OpenFileName(const std::string& title,
                                                          const std::string& startFolder,
                                                          const std::string& filter,
                                                          const std::string& fileName)
{
    QString name = QFileDialog::getOpenFileName(QApplication::activeWindow(), QString::fromStdString(title),
                                                StartPath(startFolder, fileName), ToQtFilter(filter));
    if (name.isEmpty())
        return std::nullopt;
    return name.toStdString();
}

std::optional<std::string> QtDialogProvider::SaveFileName(const std::string& title,
                                                          const std::string& startFolder,
                                                          const std::string& defaultName,
                                                          const std::string& filter,
                                                          const std::string& defaultExtension)
{
    // The dialog adds the extension itself, so the name it asks about replacing is the one saved.
    QFileDialog dialog(QApplication::activeWindow(), QString::fromStdString(title),
                       StartPath(startFolder, defaultName), ToQtFilter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Qt adds the suffix only to a name that has none: with "csv", "run" becomes "run.csv" and
    // "run.txt" stays. An empty suffix adds nothing.
    dialog.setDefaultSuffix(QString::fromStdString(defaultExtension));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString name = dialog.selectedFiles().constFirst();
    if (name.isEmpty())
        return std::nullopt;
    return name.toStdString();
}

std::optional<std::string> QtDialogProvider::ChooseFolder(const std::string& title,
                                                          const std::string& startFolder)
{
    QString folder = QFileDialog::getExistingDirectory(
        QApplication::activeWindow(), QString::fromStdString(title), QString::fromStdString(startFolder));
    if (folder.isEmpty())
        return std::nullopt;
    std::string result = folder.toStdString();
    // The result ends in a slash, so a file name can be appended directly: "/data" becomes
    // "/data/", while the root "/" stays as it is. The check above for an empty folder is what
    // makes back() valid here.
    if (result.back() != '/')
        result += '/';
    return result;
}

std::optional<uint32_t> QtDialogProvider::ChooseColor(uint32_t initialColorRef)
{
    QColor initial = QColor::fromRgb(SwapRB(initialColorRef) | 0xFF000000u);
    QColor chosen = QColorDialog::getColor(initial, QApplication::activeWindow());
    // Cancelling yields an invalid colour, which differs from black, a valid choice.
    if (!chosen.isValid())
        return std::nullopt;
    // rgb() sets the top byte to 0xFF for opaque; the mask clears it, leaving just the three
    // colour bytes.
    return SwapRB(chosen.rgb()) & 0x00FFFFFFu;
}

void InstallQtSeams()
{
    // SetSoundDevice takes no ownership, so the device must outlive its use; a static lasts until
    // the process exits.
    static QtMessageSink sink;
    static QtDialogProvider provider;
    static QtSoundDevice sound;
    SetMessageSink(&sink);
    SetSoundDevice(&sound);
    SetDialogProvider(&provider);
    // setlocale acts on the whole process, so this belongs before the start of threads that format
    // or parse numbers.
    std::setlocale(LC_NUMERIC, "C");
}

}  // namespace platform
