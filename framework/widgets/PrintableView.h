#pragma once
// Views that print: the frame's print, direct print and print preview commands go to the
// view of the active pane when it is one of these (the frame knows no view classes).

class CPrintableView {
public:
    virtual ~CPrintableView() = default;
    // The print dialog, then one print.
    virtual void OnFilePrint() = 0;
    // A print on the default printer without a dialog.
    virtual void OnFilePrintDirect() = 0;
    virtual void OnFilePrintPreview() = 0;
};
