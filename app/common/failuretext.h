#pragma once
#include "app/common/messageboxes.h"

#include <QString>

#include <QByteArray>

#include <exception>
#include <vector>

class ListIndexFailure;
class PictureFailure;
struct PictureLoad;
struct StockOutcome;
struct WorkFailure;

// The messages the error box shows for the errors that end a command: every
// failure is worded here and nowhere else.
QString failureText(const PictureFailure &failure);
QString failureText(const ListIndexFailure &failure);
// A stock operation that did not succeed. A theme folder that could not be
// created or moved reads as the theme list's index error (-1): the theme the
// list should then select is not in it.
QString failureText(const StockOutcome &outcome);
// Work that an error ended: memory that could not be had, or the error's own words.
QString failureText(const WorkFailure &failure);
// A picture that cannot be shown: its reader's failure, or the error that ended it.
QString failureText(const PictureLoad &load);
// Any error: one of the above, memory that could not be had, or another
// error by its own text.
QString failureText(const std::exception &error);

// Shows what ended a command in the error box, worded as above; the program
// goes on. The one way a failure reaches the user.
template<typename Failure>
void showFailure(const Failure &failure)
{
    MessageBoxes::error(failureText(failure));
}

// The notice of a theme renamed whose pictures kept their old names: the
// names one a line, the first few only when there are many.
QString keptNamesText(const std::vector<QByteArray> &kept);
