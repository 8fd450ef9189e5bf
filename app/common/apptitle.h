#pragma once
#include <QString>

// The application title, derived from the executable's name: cut at its first
// ".", every character after the first lower-cased ("pelmora" for pelmora).
// It captions the main window's message boxes.
namespace AppTitle {

QString fromExecutableName(const QString &fileName);
QString current();

} // namespace AppTitle
