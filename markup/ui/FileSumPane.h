#pragma once
// The File Info pane: a read-only summary of the project, its video and its neural data file
// in a two-column grid; the project comment is the one cell that can be edited.

#include "framework/widgets/ZentPane.h"
#include "markup/ui/ZqxGridView.h"

#include <vector>

inline constexpr int ID_FILE_INFO_PANE = 33210;

class CFileSumView;

class CFileSumModel : public CZqxGridModel {
    Q_OBJECT
public:
    static constexpr int kRows = 33;
    explicit CFileSumModel(CFileSumView* view);
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // Grid rows 1..33, columns 1..2.
    QString CellText(int row, int col) const;
    void SetInfoCell(int row, int col, const QString& text);
    void SetHeadingCell(int row, int col, const QString& text);
    void Clear();
    void BeginFill() { beginResetModel(); }
    void EndFill() { endResetModel(); }
    void SetCommentRow(int row) { m_commentRow = row; }
    int CommentRow() const { return m_commentRow; }

protected:
    QString HeaderText(int section, Qt::Orientation orientation) const override;

private:
    struct Cell {
        QString text;
        bool heading = false;
    };
    CFileSumView* m_view;
    std::vector<Cell> m_cells;  // kRows x 2
    int m_commentRow = 0;
};

class CFileSumView : public CZqxGridView {
    Q_OBJECT
public:
    explicit CFileSumView(QWidget* parent = nullptr);
    static const CZentViewClass ViewClass;

    void OnInitialUpdate() override;
    void OnUpdate(CZentView* sender, int hint, intptr_t extra) override;
    // Rewrites every row from the document.
    void FillRows();
    // Rewrites the comment cell from the document.
    void ShowComment();
    // The edited comment cell; false rejects the edit.
    bool ValidateComment(const QString& text);

    CFileSumModel* Model() const { return m_model; }

private:
    CFileSumModel* m_model;
};

class CFileSumPane : public CZentPane {
public:
    CFileSumPane();
    QString GetTitle() const override { return QStringLiteral("File Info"); }
    QSize GetDefaultSize() const override { return QSize(300, 600); }
};
