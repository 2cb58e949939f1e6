#pragma once

#include "playback/playback_snapshot.h"

#include <QString>

#include <optional>

namespace hummingtide {

// The window's song line for a reading: artists, a line feed, the title; or, when there is no
// snapshot, the invitation to play something, or where to allow reading the player when the user
// has refused it.
QString songLineText(const std::optional<PlaybackSnapshot>& reading, bool playerRefused = false);

}  // namespace hummingtide
