// The quick reference: its read-only page and its printing, onto a PDF printer.
#include "markup/ui/QuickRefDlg.h"
#include "tools/testsupport/Screenshot.h"
#include "tools/testsupport/TempDir.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

namespace {

// Each row is one text block with its label and meaning parted by a tab, so the strings must match
// the page down to the leading space. The text taken here is also the baseline for the typing
// check at the end.
TEST(QuickRefDlgTest, ShowsEveryRowReadOnlyWithBoldHeadings)
{
    CQuickRefDlg dlg;
    EXPECT_EQ(dlg.windowTitle(), "Quick Reference");
    QTextEdit* page = dlg.Page();
    EXPECT_TRUE(page->isReadOnly());
    const QString text = page->toPlainText();
    EXPECT_TRUE(text.contains(" T\t Time Only - just a time"));
    EXPECT_TRUE(text.contains(" Space/Return\t Toggle Play/Pause"));
    EXPECT_TRUE(text.contains(" Left-Click\t depends on mode"));
    // Weight and size are stored on a block's fragments, not in the plain text, so the document is
    // walked block by block and the first fragment stands for its line.
    for (QTextBlock b = page->document()->begin(); b.isValid(); b = b.next()) {
        if (b.text() == "Marker Types:" || b.text() == "Video View:") {
            EXPECT_EQ(b.begin().fragment().charFormat().fontWeight(), QFont::Bold) << b.text().toStdString();
        }
        if (b.text() == " Esc\t Cancel Marker add mode") {
            EXPECT_NE(b.begin().fragment().charFormat().fontWeight(), QFont::Bold);
            EXPECT_EQ(b.begin().fragment().charFormat().font().pointSize(), 10);
            ASSERT_EQ(b.blockFormat().tabPositions().size(), 32);
        }
    }
    // Typing changes nothing.
    dlg.show();
    page->setFocus();
    // sendEvent delivers the key before it returns, so the text can be compared at once without
    // running the event loop.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QApplication::sendEvent(page->viewport(), &key);
    EXPECT_EQ(page->toPlainText(), text);
    testsupport::SaveScreenshot(&dlg, "quick_reference");
}

// PrintTo returns the number of pages printed. A sheet too small for its margins must give 0 and
// come back, while letter must give at least one page and a real file.
TEST(QuickRefDlgTest, PrintsToAPdfAndEndsOnPagesWithNoRoom)
{
    testsupport::TempDir dir;
    CQuickRefDlg dlg;
    struct Case {
        const char* what;
        QSizeF inches;
        bool printed;
    };
    const Case cases[] = {
        {"letter", QSizeF(8.5, 11), true},
        // Under two inches less the margins leaves no text rectangle: nothing, never forever.
        {"a label", QSizeF(1.9, 1.5), false},
    };
    for (const Case& c : cases) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        // The name is joined on directly, which relies on dir.path() ending with a separator.
        const std::string file = dir.path() + c.what + std::string(".pdf");
        printer.setOutputFileName(QString::fromStdString(file));
        // With an inch off each side, letter leaves 6.5 by 9 inches for text, while the label's
        // 1.9 by 1.5 would leave -0.1 by -0.5.
        printer.setPageSize(QPageSize(c.inches, QPageSize::Inch));
        printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Inch);
        const int pages = dlg.PrintTo(printer);
        if (!c.printed) {
            EXPECT_EQ(pages, 0) << c.what;
            continue;
        }
        EXPECT_GE(pages, 1) << c.what;
        EXPECT_EQ(printer.docName(), "Quick Reference");
        // The printer still exists here, so PrintTo must already have written the start of the
        // file by itself. A PDF begins with the five bytes compared below.
        std::ifstream in(file, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        EXPECT_EQ(bytes.str().substr(0, 5), "%PDF-") << c.what;
    }
}

TEST(QuickRefDlgTest, PrintedTextKeepsItsPointSizesAndTabStops)
{
    testsupport::TempDir dir;
    CQuickRefDlg dlg;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(dir.path() + "letter.pdf"));
    printer.setPageSize(QPageSize(QPageSize::Letter));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Inch);
    const double dpi = printer.logicalDpiY();
    // One dpi value serves both axes below, for the text size and for the conversion to points, so
    // the two resolutions must agree.
    ASSERT_EQ(printer.logicalDpiX(), printer.logicalDpiY());
    // Letter less an inch on each side: 6.5 by 9 inches.
    const QSizeF text(6.5 * dpi, 9.0 * dpi);
    const std::unique_ptr<QTextDocument> doc = dlg.LayOutForPrinting(&printer, text);
    // There are 72 points to an inch, so at 600 dpi a length of 100 pixels is 12 points.
    const auto points = [dpi](double pixels) { return pixels * 72.0 / dpi; };

    QTextBlock entry;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        if (b.text() == " Esc\t Cancel Marker add mode")
            entry = b;
    // The search leaves the block invalid when the row is missing, and the layout and fragment
    // reads below need a real one.
    ASSERT_TRUE(entry.isValid());
    ASSERT_GE(entry.layout()->lineCount(), 1);
    const QTextLine line = entry.layout()->lineAt(0);
    // A line of 10-point Courier as the printer sets it, not as a screen does.
    const QFontMetricsF metrics(entry.begin().fragment().charFormat().font(), &printer);
    EXPECT_NEAR(points(line.height()), points(metrics.height()), 0.5);
    // The check above compares two measures taken on the same printer; this one is an absolute
    // ceiling in points.
    EXPECT_LT(points(line.height()), 13.0);
    // The meaning starts at the first tab stop, 2800 twips (140 points) in.
    const int afterTab = static_cast<int>(entry.text().indexOf('\t')) + 1;
    EXPECT_NEAR(points(line.cursorToX(afterTab)), 140.0, 1.0);
    // So the whole reference fits on one Letter page.
    EXPECT_EQ(doc->pageCount(), 1);
    // Real printing must reach the same page count as the layout measured above.
    EXPECT_EQ(dlg.PrintTo(printer), 1);
}

}  // namespace
