#pragma once
#include <QSize>

class QDialog;

namespace DialogSetup {

// A fixed-size dialog in the button face colour, with a title bar and a close
// box but no minimise or maximise button.
void makeFixed(QDialog *dialog, QSize size);

// Centres the dialog, frame included, on its parent's screen the first time
// it is shown (placed tells whether that has happened). The explicit move also
// keeps the dialog from centring itself over its parent at later showings, so
// it opens where the user last left it.
void centreOnFirstShowing(QDialog *dialog, bool &placed);

} // namespace DialogSetup
