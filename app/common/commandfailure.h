#pragma once
#include <exception>

// An index that names no entry of a list: what a list throws when asked for
// one (a programming error). The windows' handlers look before they ask, and
// show the list-index error through showFailure.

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
