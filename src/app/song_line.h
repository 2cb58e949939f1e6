#pragma once

#include "playback/playback_snapshot.h"

#include <QString>

#include <optional>

namespace hummingtide {

// The window's song line for a reading: artists, a line feed, the title; or the invitation to
// play something when there is no snapshot.
QString songLineText(const std::optional<PlaybackSnapshot>& reading);

}  // namespace hummingtide
