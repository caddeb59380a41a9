/*
 * Checks the Qt message box, file dialog and installed seams against real widgets. The message
 * tests build a box through CreateMessageBox and read its properties back without running it
 * modally, so no click is needed. The save test does run a modal dialog, and drives it with
 * zero-delay timers that fire inside the dialog's own event loop. The last test changes
 * process-wide state, the numeric locale and the current sink and provider, and clears the latter
 * two before it ends.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <clocale>
#include <memory>

#include "platform/qt/QtDialogProvider.h"
#include "platform/qt/QtMessageSink.h"
#include "platform/qt/QtSeams.h"
#include "tools/testsupport/Screenshot.h"
#include "tools/testsupport/TempDir.h"

using namespace platform;

TEST(QtMessageSink, BoxShowsTitleAndTextExactly)
{
    const std::string text = "Cannot open data file!\n<b>not markup</b> & 50%";
    std::unique_ptr<QMessageBox> box(
        CreateMessageBox("Vidarra Markup", text, MsgIcon::Warning, MsgButtons::YesNoCancel));
    EXPECT_EQ(box->windowTitle().toStdString(), "Vidarra Markup");
    EXPECT_EQ(box->text().toStdString(), text);
    // text() returns the same string even when a box renders it as rich text, so the format is
    // checked too: as markup, the b tags would vanish from view.
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    box->show();
    testsupport::SaveScreenshot(box.get(), "platform_message_box");
}

TEST(QtMessageSink, ButtonsAndIconsMapToQt)
{
    struct Case {
        MsgButtons buttons;
        QMessageBox::StandardButtons expected;
    } cases[] = {
        {MsgButtons::Ok, QMessageBox::Ok},
        {MsgButtons::OkCancel, QMessageBox::Ok | QMessageBox::Cancel},
        {MsgButtons::YesNo, QMessageBox::Yes | QMessageBox::No},
        {MsgButtons::RetryCancel, QMessageBox::Retry | QMessageBox::Cancel},
        {MsgButtons::YesNoAllCancel, QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No |
                                         QMessageBox::NoToAll | QMessageBox::Cancel},
    };
    for (const Case& c : cases) {
        std::unique_ptr<QMessageBox> box(CreateMessageBox("t", "x", MsgIcon::Error, c.buttons));
        EXPECT_EQ(box->standardButtons(), c.expected);
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
    }
    EXPECT_EQ(AnswerFromButton(QMessageBox::Ok), IDOK);
    EXPECT_EQ(AnswerFromButton(QMessageBox::Cancel), IDCANCEL);
    EXPECT_EQ(AnswerFromButton(QMessageBox::Yes), IDYES);
    EXPECT_EQ(AnswerFromButton(QMessageBox::No), IDNO);
    EXPECT_EQ(AnswerFromButton(QMessageBox::YesToAll), IDYESTOALL);
    EXPECT_EQ(AnswerFromButton(QMessageBox::NoToAll), IDNOTOALL);
    EXPECT_EQ(AnswerFromButton(QMessageBox::Retry), IDRETRY);
    // NoButton means that no button was chosen; it counts as Cancel, so a caller never takes it
    // for consent.
    EXPECT_EQ(AnswerFromButton(QMessageBox::NoButton), IDCANCEL);
}

TEST(QtDialogProvider, ConvertsWindowsFilters)
{
    // The input alternates description and pattern between bars, while Qt wants whole entries
    // joined by two semicolons. The pattern *.* becomes * because Qt would match the dot literally
    // and hide names without one.
    EXPECT_EQ(ToQtFilter("Project Files (*.vkj)|*.vkj|All Files (*.*)|*.*||").toStdString(),
              "Project Files (*.vkj);;All Files (*)");
    EXPECT_EQ(ToQtFilter("Data (*.zqx;*.nex)|*.zqx;*.nex||").toStdString(), "Data (*.zqx *.nex)");
    EXPECT_EQ(ToQtFilter("").toStdString(), "");
}

TEST(QtDialogProvider, SaveAddsTheDefaultExtensionBeforeAskingToReplace)
{
    testsupport::TempDir dir;
    // The typed name is "report", so this file causes a question only if the extension is added
    // before the check for an existing file.
    ASSERT_TRUE(testsupport::WriteFileBytes(dir.file("report.txt"), "old\n"));
    QString question;
    // Queued before SaveFileName blocks, so it runs once the dialog's event loop has started.
    QTimer::singleShot(0, [&question] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr) << "no file dialog";
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(QStringLiteral("report"));
        // The question comes while the dialog accepts; answer it with Yes.
        QTimer::singleShot(0, [&question] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr) << "replaced without asking";
            question = box->text();
            box->button(QMessageBox::Yes)->click();
        });
        static_cast<QDialog*>(dialog)->accept();  // QFileDialog keeps its accept protected
        // A dialog still open here would keep SaveFileName from returning and hang the test.
        if (dialog->isVisible())
            dialog->reject();
    });
    QtDialogProvider provider;
    const std::optional<std::string> chosen =
        provider.SaveFileName("Save", dir.path(), "", "Text Files (*.txt)|*.txt|", "txt");
    EXPECT_TRUE(question.contains(QStringLiteral("report.txt"))) << question.toStdString();
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, dir.file("report.txt"));
}

TEST(QtSeams, InstallPutsTheQtImplementationsInPlace)
{
    // German numbers use a decimal comma, which would change how the C library reads and prints
    // them; installing the seams has to bring back the "C" form.
    setlocale(LC_NUMERIC, "de_DE.UTF-8");
    InstallQtSeams();
    EXPECT_STREQ(setlocale(LC_NUMERIC, nullptr), "C");
    EXPECT_NE(dynamic_cast<QtMessageSink*>(CurrentMessageSink()), nullptr);
    EXPECT_NE(dynamic_cast<QtDialogProvider*>(&Dialogs()), nullptr);
    // The sink and provider are global, so they are cleared for whatever test runs next in this
    // process.
    SetMessageSink(nullptr);
    SetDialogProvider(nullptr);
}
