#pragma once

#include "playback/playback_reading.h"

#include <QString>

namespace hummingtide {

// The window's song line for a reading: what plays on the first line (the artists; a podcast
// episode's show; "Advertisement" for an ad), a line feed, and the title (none for an ad without
// one); or, when there is no snapshot, what to do about the reason.
QString songLineText(const PlaybackReading& reading);

// The song line as a screen reader speaks it: one sentence, its lines joined by a dash ("Artist A
// — Song Title"), not run together into one word.
QString spokenSongLine(const QString& shownText);

}  // namespace hummingtide
