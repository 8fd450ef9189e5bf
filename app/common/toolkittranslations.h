#pragma once

class QCoreApplication;

// Installs Qt's own Japanese texts (the qtbase catalogue shipped with Qt) on
// the application, whatever the user's locale: the folder chooser's labels and
// warnings, the edit and scroll bar context menus and the other texts the
// toolkit itself supplies then read in Japanese like the rest of the program.
// Without the catalogue on the machine the toolkit's English texts stay.
// Calling it again does nothing more.
void installToolkitTranslations(QCoreApplication &app);
