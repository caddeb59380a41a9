#pragma once
// Drives a modal dialog from inside its own event loop.

#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

// Runs `act` on the modal dialog of type D as soon as it is open, then closes it if it is
// still showing.
template <typename D> void WhenOpen(std::function<void(D&)> act)
{
    QTimer::singleShot(0, [act] {
        auto* dlg = qobject_cast<D*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr) << "the dialog did not open";
        act(*dlg);
        if (dlg->isVisible())
            dlg->reject();
    });
}
