/*
 * Supplies an empty child frame and a view whose paint event goes through a virtual OnDraw() that
 * draws nothing, plus the factory creating that view.
 */
#include "framework/widgets/DoNothing.h"

#include <QPainter>

CDoNothingChildFrame::CDoNothingChildFrame(QWidget* parent) : QWidget(parent) { }

CDoNothingView::CDoNothingView(QWidget* parent) : QWidget(parent) { }

const CZentViewClass CDoNothingView::ViewClass = {
    "CDoNothingView", [](QWidget* parent) -> QWidget* { return new CDoNothingView(parent); }};

void CDoNothingView::OnDraw(QPainter* /*painter*/) { }

void CDoNothingView::paintEvent(QPaintEvent* /*e*/)
{
    QPainter painter(this);
    OnDraw(&painter);
}
