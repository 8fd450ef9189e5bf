#pragma once
#include "core/stockoutcome.h"

#include <exception>

// The failures that end a command of the windows, besides a picture's
// (PictureFailure, thrown by the readers and decoders). failureText words
// each; runCommand, which runs every command, shows it in the error box.

// An index that names no entry of a list.
class ListIndexFailure : public std::exception
{
public:
    explicit ListIndexFailure(int index) : m_index(index) { }
    int index() const noexcept { return m_index; }
    const char *what() const noexcept override { return "list index out of range"; }

private:
    int m_index;
};

// An operation of the picture stock that failed, ending the command that
// asked for it.
class StockFailure : public std::exception
{
public:
    explicit StockFailure(StockOutcome outcome) : m_outcome(std::move(outcome)) { }
    const StockOutcome &outcome() const noexcept { return m_outcome; }
    const char *what() const noexcept override { return "stock operation failed"; }

private:
    StockOutcome m_outcome;
};
