#pragma once
// Placeholders of the document template: both programs show their documents only in panes.
#include "framework/widgets/ZentPane.h"

#include <QWidget>

// The child frame of the document template; adds nothing to its base.
class CDoNothingChildFrame : public QWidget {
    Q_OBJECT
public:
    explicit CDoNothingChildFrame(QWidget* parent = nullptr);
};

// A view that draws nothing; printing from it prints nothing.
class CDoNothingView : public QWidget, public CZentView {
    Q_OBJECT
public:
    explicit CDoNothingView(QWidget* parent = nullptr);
    static const CZentViewClass ViewClass;

    // Print, print direct and print preview commands.
    static constexpr int ID_FILE_PRINT = 57607;
    static constexpr int ID_FILE_PRINT_DIRECT = 57608;
    static constexpr int ID_FILE_PRINT_PREVIEW = 57609;

    // Drawing and printing both come here; there is nothing to draw.
    virtual void OnDraw(class QPainter* painter);

protected:
    void paintEvent(QPaintEvent* e) override;
};
