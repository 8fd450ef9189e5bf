#pragma once
#include <QString>

#include <QByteArray>

#include <exception>
#include <vector>

class ListIndexFailure;
class PictureFailure;
struct StockOutcome;

// The messages the error box shows for the errors that end a command: every
// failure is worded here and nowhere else.
QString failureText(const PictureFailure &failure);
QString failureText(const ListIndexFailure &failure);
// A stock operation that did not succeed. A theme folder that could not be
// created or moved reads as the theme list's index error (-1): the theme the
// list should then select is not in it.
QString failureText(const StockOutcome &outcome);
// Any error that ended a command: one of the above (a StockFailure by its
// outcome), memory that could not be had, or another error by its own text.
QString failureText(const std::exception &error);

// The notice of a theme renamed whose pictures kept their old names: the
// names one a line, the first few only when there are many.
QString keptNamesText(const std::vector<QByteArray> &kept);
