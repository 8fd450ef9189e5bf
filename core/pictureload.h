#pragma once
#include "core/picture/picture.h"
#include "core/picture/picturefailure.h"
#include "core/workfailure.h"

#include <QByteArray>

#include <optional>

// A picture file loaded and decoded for a display of the given colour depth,
// as the preview shows it: the picture, or why it cannot be shown. The
// readers' and decoders' failures stop here.
struct PictureLoad
{
    Picture picture;
    std::optional<PictureFailure> failure; // the file or its data
    std::optional<WorkFailure> error;      // memory, or anything else

    bool ok() const { return !failure && !error; }

    static PictureLoad of(const QByteArray &path, int displayDepth);
};
