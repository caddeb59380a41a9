/*
 * Builds a fixed page of rich text from a table of rows, shows it read-only in a dialog and prints
 * it. The constructor turns the table into the text edit's document once. Printing works on a
 * clone of that document, laid out afresh in the printer's pixels, so the page on screen keeps its
 * own layout. The printed pages are strips of one tall document, each shifted into the same text
 * rectangle on the paper.
 */
#include "markup/ui/QuickRefDlg.h"

#include <QAbstractTextDocumentLayout>
#include <QDialogButtonBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

// The order here is the order on the page. A key must not be null, because BuildPage reads its
// first character to tell headings from entries.
const CQuickRefDlg::Row CQuickRefDlg::kRows[] = {
    {"", "Marker Types:"},
    {"T", "Time Only - just a time"},
    {"F", "Frame - times of video frames"},
    {"I", "Interval - Start and End times"},
    {"S", "Scalar - time and a single value"},
    {"C", "Coordinates - time and X and Y data values"},
    {"L", "Level Interval - times of Scalar level crossings"},
    {"Z", "Zone Interval - times with Coordinates in zones"},
    {"", "Mouse and Keyboard Shortcuts:"},
    {"", "All Views:"},
    {"Space/Return", "Toggle Play/Pause"},
    {"Left/Right Arrow", "Previous/Next Frame"},
    {"Up/Down Arrow", "Increase/Decrease Animation Speed"},
    {"Esc", "Cancel Marker add mode"},
    {"", "Activity View:"},
    {"Left-Click in left", "Drag divider, or Drag-scroll up and down"},
    {"Left-Click in top", "Drag divider, or Drag current frame marker"},
    {"Left-Click in view", "Select Marker Occurrence"},
    {"Shift-Left-Click", "Drag Selected Marker Occurrence"},
    {"Left-Double Click", "Select Marker"},
    {"Right-Click", "Context Menu"},
    {"Mouse-wheel", "Scroll up and down"},
    {"", "Markers View:"},
    {"Left-Click", "Select Marker, or change Show flag / Display Color"},
    {"Right-Click", "Context Menu"},
    {"Mouse-wheel", "Scroll up and down"},
    {"", "Channels View:"},
    {"Left-Click", "Change Show"},
    {"Left-Double-Click", "Select Channel"},
    {"Right-Click", "Context Menu"},
    {"Mouse-wheel", "Scroll up and down"},
    {"", "Marker Data View:"},
    {"Left-Click", "Select Occurrence"},
    {"Right-Click", "Context Menu"},
    {"Mouse-wheel", "Scroll up and down"},
    {"", "Video View:"},
    {"Left-Click", "depends on mode"},
    {"Right-Click", "Context Menu"},
};
// This has to follow the table: the header declares kRows without a bound, so its size is known
// only after the initialiser.
const int CQuickRefDlg::kRowCount = static_cast<int>(std::size(CQuickRefDlg::kRows));

// The resolution Qt's text layout takes tab positions in (exported by Qt Gui).
Q_GUI_EXPORT int qt_defaultDpiY();

namespace {

// Tab stops every 2800 twips (140 points), 32 of them. Qt takes tab positions in pixels of its
// default resolution and scales them to the device the text is laid out for, as it does fonts.
void SetTabStops(QTextDocument* doc)
{
    // The selection takes in the blocks that exist now, so the rows have to be inserted before
    // this runs.
    QTextCursor c(doc);
    c.select(QTextCursor::Document);
    QTextBlockFormat block;
    QList<QTextOption::Tab> tabs;
    // At 96 dots per inch one step is 140 * 96 / 72, about 186.7 pixels, so the second stop lies
    // near 373.
    for (int n = 1; n <= 32; ++n)
        tabs.append(QTextOption::Tab(n * 140.0 * qt_defaultDpiY() / 72.0, QTextOption::LeftTab));
    block.setTabPositions(tabs);
    // Merging changes the tab stops alone and leaves the blocks' other settings as they are.
    c.mergeBlockFormat(block);
}

// Expects an empty document. Such a document already holds one block, so the first row must not
// open another for itself.
void BuildPage(QTextDocument* doc)
{
    QFont courier(QStringLiteral("Courier"), 10);
    courier.setStyleHint(QFont::TypeWriter);
    doc->setDefaultFont(courier);
    QTextCursor c(doc);
    QTextCharFormat plain;
    plain.setFont(courier);
    QTextCharFormat bold = plain;
    bold.setFontWeight(QFont::Bold);
    bool first = true;
    for (const CQuickRefDlg::Row& row : CQuickRefDlg::kRows) {
        if (!first)
            c.insertBlock();
        first = false;
        if (row.key[0] == '\0') {
            // Headings stand apart from the entries above them.
            c.insertBlock();
            c.insertText(QString::fromUtf8(row.text), bold);
        } else {
            // Both arguments go in with one call, so a percent sign in the key can't be taken for
            // a place marker. The row "T" becomes " T", a tab, then " Time Only - just a time".
            c.insertText(
                QStringLiteral(" %1\t %2").arg(QString::fromUtf8(row.key), QString::fromUtf8(row.text)),
                plain);
        }
    }
    SetTabStops(doc);
}

}  // namespace

CQuickRefDlg::CQuickRefDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Quick Reference"));
    setObjectName(QStringLiteral("QuickRefDlg"));
    m_page = new QTextEdit;
    m_page->setObjectName(QStringLiteral("quickRefPage"));
    m_page->setReadOnly(true);
    BuildPage(m_page->document());
    // Inserting the rows pushed the edit's own cursor along; moving it back opens the page at its
    // top.
    m_page->moveCursor(QTextCursor::Start);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    // The action role emits neither accepted nor rejected, so the dialog stays open after
    // printing.
    QPushButton* print = buttons->addButton(QStringLiteral("Print..."), QDialogButtonBox::ActionRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(print, &QPushButton::clicked, this, &CQuickRefDlg::OnPrint);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_page);
    layout->addWidget(buttons);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    buttons->button(QDialogButtonBox::Ok)->setFocus();
    resize(620, 560);
}

void CQuickRefDlg::OnPrint()
{
    QPrinter printer;
    QPrintDialog dlg(&printer, this);
    // PrintTo draws the whole document and looks at no selection or page range, so the dialog
    // doesn't offer them.
    dlg.setOption(QAbstractPrintDialog::PrintSelection, false);
    dlg.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dlg.setOption(QAbstractPrintDialog::PrintToFile, false);
    dlg.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    if (dlg.exec() != QDialog::Accepted)
        return;
    PrintTo(printer);
}

std::unique_ptr<QTextDocument> CQuickRefDlg::LayOutForPrinting(QPaintDevice* device,
                                                               const QSizeF& textSize) const
{
    std::unique_ptr<QTextDocument> doc(m_page->document()->clone());
    // Fonts, tab stops and the page all in the device's pixels.
    doc->documentLayout()->setPaintDevice(device);
    // The text size passed in already leaves out the paper's margins; the document's default
    // margin would shrink it further.
    doc->setDocumentMargin(0);
    // A page height is what splits the document into pages and gives pageCount its meaning.
    doc->setPageSize(textSize);
    return doc;
}

int CQuickRefDlg::PrintTo(QPrinter& printer)
{
    printer.setDocName(QStringLiteral("Quick Reference"));
    printer.setFullPage(true);
    // Whole printable inches, less one inch on each side.
    const QRectF printable = printer.pageLayout().paintRect(QPageLayout::Inch);
    // Fractions of an inch are dropped before the margins come off: 8.5 inches become 8, which
    // leaves 6 for the text, or 3600 pixels at 600 dots per inch. Anything under 3 inches leaves
    // no room.
    const double widthIn = std::floor(printable.width());
    const double heightIn = std::floor(printable.height());
    const int dpiX = printer.logicalDpiX();
    const int dpiY = printer.logicalDpiY();
    const QRectF text((printable.left() + 1.0) * dpiX, (printable.top() + 1.0) * dpiY, (widthIn - 2.0) * dpiX,
                      (heightIn - 2.0) * dpiY);
    if (text.width() <= 0 || text.height() <= 0)
        return 0;  // nothing would ever fit

    const std::unique_ptr<QTextDocument> doc = LayOutForPrinting(&printer, text.size());
    const int pageCount = doc->pageCount();
    QPainter painter;
    if (!painter.begin(&printer))
        return 0;
    int printed = 0;
    // The printer starts on its first page by itself, so newPage is called only from the second
    // on. If it fails, the pages drawn so far still count.
    for (int page = 0; page < pageCount; ++page) {
        if (page > 0 && !printer.newPage())
            break;
        painter.save();
        // With a text height of 4800 and a top of 600, page 2 covers 9600 to 14400 in the document
        // and is moved by 600 - 9600 = -9000.
        const QRectF clip(0, page * text.height(), text.width(), text.height());
        painter.translate(text.left(), text.top() - clip.top());
        QAbstractTextDocumentLayout::PaintContext ctx;
        ctx.clip = clip;
        doc->documentLayout()->draw(&painter, ctx);
        // Without this the shifts of successive pages would add up.
        painter.restore();
        ++printed;
    }
    painter.end();
    return printed;
}
