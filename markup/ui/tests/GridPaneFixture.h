#pragma once
// A document with markers and a frame stand-in that passes every broadcast to the grid views
// under test, as the main frame passes them to its panes.

#include "framework/widgets/ZentPane.h"
#include "markup/model/Marker.h"
#include "markup/model/UpdateHints.h"
#include "markup/model/VidarraApp.h"
#include "markup/model/VidarraDoc.h"
#include "markup/ui/tests/MarkupDocFixture.h"
#include "platform/DialogProvider.h"
#include "platform/MessageSink.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTableView>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class GridFakeFrame : public IMarkupFrame {
public:
    std::vector<CZentView*> views;
    std::vector<int> hints;
    void BroadcastToPanes(int hint, void*, intptr_t extra) override
    {
        hints.push_back(hint);
        for (CZentView* v : views)
            v->OnUpdate(nullptr, hint, extra);
    }
};

class GridPaneTest : public MarkupDocTest<GridFakeFrame> {
protected:
    void TearDown() override
    {
        SetMarkupFrame(nullptr);
        frame.views.clear();
        MarkupDocTest::TearDown();
    }

    CMarker* Add(const std::string& name, int type, int key = 0)
    {
        auto m = std::make_unique<CMarker>(name, type);
        m->m_key = key;
        CMarker* added = doc->AddMarker(std::move(m));
        doc->ClearUndo();
        return added;
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < doc->GetMarkerCount(); ++i)
            names.push_back(doc->GetMarker(i)->m_name);
        return names;
    }
    int UndoSteps() { return doc->GetUndoStore().GetStepCount(); }

    // A left click in the middle of a cell (model row and column).
    static void ClickCell(QTableView& view, int row, int col, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        const QPoint p = view.visualRect(view.model()->index(row, col)).center();
        QMouseEvent press(QEvent::MouseButtonPress, p, view.viewport()->mapToGlobal(p), Qt::LeftButton,
                          Qt::LeftButton, mods);
        QApplication::sendEvent(view.viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, p, view.viewport()->mapToGlobal(p), Qt::LeftButton,
                            Qt::NoButton, mods);
        QApplication::sendEvent(view.viewport(), &release);
    }
    // Selects model rows [top, bottom] over the given columns, added to the selection.
    static void SelectRange(QTableView& view, int top, int bottom, int left, int right)
    {
        QItemSelection sel(view.model()->index(top, left), view.model()->index(bottom, right));
        view.selectionModel()->select(sel, QItemSelectionModel::Select);
    }

    platform::RecordingMessageSink sink;
    platform::ScopedMessageSink scopedSink {&sink};
};
