#pragma once

#include "playback/playback_reading.h"

#include <QString>

namespace hummingtide {

// The window's song line for a reading: what plays on the first line (the artists; a podcast
// episode's show; "Advertisement" for an ad), a line feed, and the title (none for an ad without
// one); or, when there is no snapshot, what to do about the reason.
QString songLineText(const PlaybackReading& reading);

}  // namespace hummingtide
