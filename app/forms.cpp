#include "app/forms.h"

#include "app/imageform/form2.h"
#include "app/newfolder/newfolderdlg.h"
#include "app/pelmoraMain/form1.h"
#include "app/verinfo/aboutbox.h"

Forms::Forms()
    : m_form1(std::make_unique<TForm1>())
{
    m_newFolderDlg = new TNewFolderDlg(m_form1.get());
    m_aboutBox = new TAboutBox(m_form1.get());
    m_form2 = std::make_unique<TForm2>();
    m_form1->setWindows(m_newFolderDlg, m_aboutBox, m_form2.get());
}

Forms::~Forms()
{
    m_form2.reset();
    m_form1.reset(); // owns the two dialogs
}
