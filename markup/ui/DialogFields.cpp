/*
 * Reads numbers typed into dialogs and answers a bad one with a message and the focus back on its
 * box. Number, NumberBetween and Integer parse through ReadDouble or ReadInteger and write out
 * only on success. CCheckedCellDelegate does the like for grid cells: a checker judges the text,
 * and a refusal reopens the cell.
 */
#include "markup/ui/DialogFields.h"

#include "platform/MessageSink.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMetaObject>
#include <QPointer>

#include <charconv>
#include <cmath>
#include <cstdio>

namespace dialog_fields {

std::optional<double> ReadDouble(const QString& text)
{
    const std::string s = text.trimmed().toStdString();
    const char* first = s.data();
    const char* last = s.data() + s.size();
    // from_chars accepts no leading plus, so it is stepped over here: "+2.5" reads as 2.5.
    if (first != last && *first == '+')
        ++first;
    double v = 0;
    const auto [end, ec] = std::from_chars(first, last, v);
    // end has to reach last, so "1.5s" fails as a whole. from_chars also parses "inf" and "nan",
    // which isfinite turns away.
    if (first == last || ec != std::errc() || end != last || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<long long> ReadInteger(const QString& text, long long lo, long long hi)
{
    const std::string s = text.trimmed().toStdString();
    long long v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || v < lo || v > hi)
        return std::nullopt;
    return v;
}

QString Seconds(double x)
{
    char text[64];
    std::snprintf(text, sizeof text, "%f", x);
    return QString::fromLatin1(text);
}

namespace {

// Returns false in every case, so a check can end with it. The text is selected so that typing
// replaces it.
bool Refuse(QLineEdit* edit, const std::string& message)
{
    platform::AppMessage(message);
    edit->setFocus();
    edit->selectAll();
    return false;
}

}  // namespace

bool Number(QLineEdit* edit, double& out)
{
    const std::optional<double> v = ReadDouble(edit->text());
    if (!v)
        return Refuse(edit, "Please enter a number.");
    out = *v;
    return true;
}

bool NumberBetween(QLineEdit* edit, double lo, double hi, double& out)
{
    const std::optional<double> v = ReadDouble(edit->text());
    if (!v)
        return Refuse(edit, "Please enter a number.");
    if (*v < lo || *v > hi) {
        char text[160];
        // %.15g keeps simple bounds short: 0.5 prints as 0.5, not 0.500000.
        std::snprintf(text, sizeof text, "Please enter a number between %.15g and %.15g.", lo, hi);
        return Refuse(edit, text);
    }
    out = *v;
    return true;
}

bool Integer(QLineEdit* edit, int& out)
{
    const std::optional<long long> v = ReadInteger(edit->text(), INT32_MIN, INT32_MAX);
    if (!v)
        return Refuse(edit, "Please enter an integer.");
    out = static_cast<int>(*v);
    return true;
}

QWidget* Parent() { return QApplication::activeWindow(); }

}  // namespace dialog_fields

CCheckedCellDelegate::CCheckedCellDelegate(Checker checker, QObject* parent)
    : QStyledItemDelegate(parent),
      m_checker(std::move(checker))
{
}

void CCheckedCellDelegate::setModelData(QWidget* editor, QAbstractItemModel* /*model*/,
                                        const QModelIndex& index) const
{
    auto* line = qobject_cast<QLineEdit*>(editor);
    const QString text = line ? line->text() : QString();
    if (m_checker(index.row(), index.column(), text))
        return;
    // Refused: the cell opens again once this editor has gone, with the typed text to correct.
    QPointer<QAbstractItemView> view = qobject_cast<QAbstractItemView*>(parent());
    // The reopening is queued, and rows may move or vanish before it runs; a persistent index
    // follows its cell or becomes invalid.
    const QPersistentModelIndex at(index);
    QMetaObject::invokeMethod(
        view.data(),
        [view, at, text]() {
            if (!view || !at.isValid())
                return;
            view->setCurrentIndex(at);
            view->edit(at);
            // edit() fills the new editor from the model, which still holds the old value, so the
            // refused text is put back.
            if (auto* again = qobject_cast<QLineEdit*>(view->indexWidget(at)))
                again->setText(text);
        },
        Qt::QueuedConnection);
}
