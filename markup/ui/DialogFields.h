#pragma once
// Small helpers shared by the markup dialogs: numbers read whole in the C locale, "%f" texts,
// the check a validated box gives on OK, and a grid delegate that refuses typed values.

#include <QLineEdit>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>
#include <string>

namespace dialog_fields {

// The whole text as a finite number (C locale); nothing when it is not one.
std::optional<double> ReadDouble(const QString& text);
// The whole text as an integer in [lo, hi].
std::optional<long long> ReadInteger(const QString& text, long long lo, long long hi);
// "%f" of x.
QString Seconds(double x);
// The number in edit, or the message and the focus on the box.
bool Number(QLineEdit* edit, double& out);
bool NumberBetween(QLineEdit* edit, double lo, double hi, double& out);
bool Integer(QLineEdit* edit, int& out);

// The dialog's parent: the active window.
QWidget* Parent();

}  // namespace dialog_fields

// Lets the owner check a typed cell value before it is stored; a refused value keeps the cell
// in editing.
class CCheckedCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // row, column, text: true to take the value (the checker stores it itself).
    using Checker = std::function<bool(int, int, const QString&)>;
    CCheckedCellDelegate(Checker checker, QObject* parent);
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    Checker m_checker;
};
