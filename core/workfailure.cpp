/*
 * Turns a caught exception into a WorkFailure by rethrowing it: bad_alloc sets outOfMemory, any
 * other std::exception supplies its what() text, and anything else leaves both fields empty.
 */
#include "core/workfailure.h"

#include <new>

WorkFailure WorkFailure::of(const std::exception_ptr &error)
{
    WorkFailure failure;
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc &) {
        failure.outOfMemory = true;
    } catch (const std::exception &other) {
        failure.what = other.what();
    } catch (...) {
    }
    return failure;
}
