/*
 * Shows a message in a modal QMessageBox and returns the user's answer as an ID number. The sink
 * builds the box over the active window, runs it, deletes it and translates the button that closed
 * it. Building and translating are functions of their own, so either can be used without showing
 * anything.
 */
#include "platform/qt/QtMessageSink.h"

#include <QApplication>
#include <QPushButton>

namespace platform {

// The caller owns the returned box and must delete it; a parent, if given, also deletes it when
// the parent itself is destroyed.
QMessageBox* CreateMessageBox(const std::string& title, const std::string& text, MsgIcon icon,
                              MsgButtons buttons, QWidget* parent)
{
    auto* box = new QMessageBox(parent);
    box->setWindowTitle(QString::fromStdString(title));
    // Plain text: message texts are shown exactly as written, never as markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(QString::fromStdString(text));
    switch (icon) {
    case MsgIcon::None:
        box->setIcon(QMessageBox::NoIcon);
        break;
    case MsgIcon::Information:
        box->setIcon(QMessageBox::Information);
        break;
    case MsgIcon::Warning:
        box->setIcon(QMessageBox::Warning);
        break;
    case MsgIcon::Error:
        box->setIcon(QMessageBox::Critical);
        break;
    case MsgIcon::Question:
        box->setIcon(QMessageBox::Question);
        break;
    }
    // In each case the buttons come first, because setDefaultButton ignores a button that is not
    // yet on the box. The default is the one Enter presses. Escape picks Cancel where there is
    // one; in a YesNo box Qt takes No, the only button with the No role.
    switch (buttons) {
    case MsgButtons::Ok:
        box->setStandardButtons(QMessageBox::Ok);
        box->setDefaultButton(QMessageBox::Ok);
        break;
    case MsgButtons::OkCancel:
        box->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box->setDefaultButton(QMessageBox::Ok);
        break;
    case MsgButtons::YesNo:
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box->setDefaultButton(QMessageBox::Yes);
        break;
    case MsgButtons::YesNoCancel:
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box->setDefaultButton(QMessageBox::Yes);
        break;
    case MsgButtons::RetryCancel:
        box->setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel);
        box->setDefaultButton(QMessageBox::Retry);
        break;
    case MsgButtons::YesNoAllCancel:
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No |
                                QMessageBox::NoToAll | QMessageBox::Cancel);
        box->setDefaultButton(QMessageBox::Yes);
        break;
    }
    return box;
}

int AnswerFromButton(QMessageBox::StandardButton button)
{
    // A value with no case of its own, such as NoButton, counts as Cancel, so an unclear close is
    // never taken for consent.
    switch (button) {
    case QMessageBox::Ok:
        return IDOK;
    case QMessageBox::Cancel:
        return IDCANCEL;
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    case QMessageBox::YesToAll:
        return IDYESTOALL;
    case QMessageBox::NoToAll:
        return IDNOTOALL;
    case QMessageBox::Retry:
        return IDRETRY;
    case QMessageBox::Abort:
        return IDABORT;
    case QMessageBox::Ignore:
        return IDIGNORE;
    default:
        return IDCANCEL;  // closed with Escape or the window's close button
    }
}

int QtMessageSink::ShowMessage(const std::string& title, const std::string& text, MsgIcon icon,
                               MsgButtons buttons)
{
    // With no active window the parent is null and the box is a top-level window of its own.
    QMessageBox* box = CreateMessageBox(title, text, icon, buttons, QApplication::activeWindow());
    // Ok-only boxes answer IDOK however they are closed.
    if (buttons == MsgButtons::Ok)
        box->setEscapeButton(QMessageBox::Ok);
    // exec blocks the caller but runs a nested event loop, so timers and other events are still
    // handled meanwhile. The box holds standard buttons only, so the result is a StandardButton
    // value and the cast below is valid.
    int result = box->exec();
    delete box;
    return AnswerFromButton(static_cast<QMessageBox::StandardButton>(result));
}

}  // namespace platform
