#pragma once
#include <QByteArray>

#include <exception>

// An error that ended a piece of core work before it could answer with its
// own outcome: memory that could not be had, or another error, with the
// words it carried. The core's work catches what its callees throw and
// answers with this; nothing thrown leaves the core.
struct WorkFailure
{
    bool outOfMemory = false;
    QByteArray what; // the error's own words (std::exception::what), when it had any

    static WorkFailure of(const std::exception_ptr &error);
};
