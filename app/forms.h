#pragma once
#include <memory>

class TForm1;
class TNewFolderDlg;
class TAboutBox;
class TForm2;

// The four windows of the program, created in this order and alive until it
// ends: the main window (whose creation fills the theme list), the
// folder-name dialog and the about box (both owned by the main window), and
// the preview window. The main window is handed the other three.
class Forms
{
public:
    Forms();
    ~Forms();
    Forms(const Forms &) = delete;
    Forms &operator=(const Forms &) = delete;

    TForm1 *form1() const { return m_form1.get(); }
    TNewFolderDlg *newFolderDlg() const { return m_newFolderDlg; }
    TAboutBox *aboutBox() const { return m_aboutBox; }
    TForm2 *form2() const { return m_form2.get(); }

private:
    std::unique_ptr<TForm1> m_form1;
    TNewFolderDlg *m_newFolderDlg = nullptr;
    TAboutBox *m_aboutBox = nullptr;
    std::unique_ptr<TForm2> m_form2;
};
