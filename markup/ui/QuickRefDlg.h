#pragma once
// "Quick Reference": a read-only page of the marker types and the views' mouse and keyboard
// shortcuts, with OK and "Print...".
#include <QDialog>

#include <memory>

class QPaintDevice;
class QPrinter;
class QSizeF;
class QTextDocument;
class QTextEdit;

class CQuickRefDlg : public QDialog {
    Q_OBJECT
public:
    explicit CQuickRefDlg(QWidget* parent = nullptr);

    QTextEdit* Page() const { return m_page; }
    // The print dialog, then the pages.
    void OnPrint();
    // Prints onto a printer that is set up: each page the printable inches, less an inch on
    // every side. The number of pages printed; the job ends when a page takes no text.
    int PrintTo(QPrinter& printer);
    // The page laid out for a device in its own pixels, textSize of them to a page.
    std::unique_ptr<QTextDocument> LayOutForPrinting(QPaintDevice* device, const QSizeF& textSize) const;

    // Heading and entry rows of the page, in order (an empty key marks a heading).
    struct Row {
        const char* key;
        const char* text;
    };
    static const Row kRows[];
    static const int kRowCount;

private:
    QTextEdit* m_page;
};
