#pragma once

class FolderNameDialog;
class AboutBox;
class PreviewWindow;

// The windows the main window opens besides itself: the folder-name dialog,
// the about box and the picture preview. None of them is shown at start, so
// none is made at start: each is made the first time it is asked for, and the
// same one is given from then on, for as long as the main window lives. The
// main window is handed this when it is made, so that every handler that
// opens one can reach it.
class SecondaryWindows
{
public:
    virtual ~SecondaryWindows() = default;

    virtual FolderNameDialog *folderNameDialog() = 0;
    virtual AboutBox *aboutBox() = 0;
    virtual PreviewWindow *previewWindow() = 0;
};
