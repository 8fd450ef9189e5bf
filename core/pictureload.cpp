/*
 * Loads and decodes a picture for the display depth, catching PictureFailure into failure and any
 * other exception into error; on either, picture is reset to an empty one.
 */
#include "core/pictureload.h"

PictureLoad PictureLoad::of(const QByteArray &path, int displayDepth)
{
    PictureLoad load;
    try {
        load.picture.loadFile(path);
        load.picture.image(displayDepth); // decoded now: drawing it later fails no more
    } catch (const PictureFailure &failure) {
        load.failure = failure;
    } catch (...) {
        load.error = WorkFailure::of(std::current_exception());
    }
    if (!load.ok())
        load.picture = Picture();
    return load;
}
