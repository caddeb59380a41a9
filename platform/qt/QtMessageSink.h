#pragma once
// Message boxes of the programs: a QMessageBox with the given title and text, unchanged.
#include <QMessageBox>

#include "platform/MessageSink.h"

namespace platform {

class QtMessageSink : public MessageSink {
public:
    int ShowMessage(const std::string& title, const std::string& text, MsgIcon icon,
                    MsgButtons buttons) override;
};

// The box the sink would show (not executed), for the sink itself and for tests.
QMessageBox* CreateMessageBox(const std::string& title, const std::string& text, MsgIcon icon,
                              MsgButtons buttons, QWidget* parent = nullptr);
// Maps the button the user pressed to the Windows answer.
int AnswerFromButton(QMessageBox::StandardButton button);

}  // namespace platform
