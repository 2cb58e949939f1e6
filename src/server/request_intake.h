#pragma once

#include <cstddef>
#include <string_view>

namespace hummingtide {

// How a connection gathers one request head before it is answered.
inline constexpr std::size_t kReadChunkBytes = 16384;  // most bytes asked for per read
inline constexpr std::size_t kHeadLimitBytes = 16384;  // gathered without the marker: dropped
inline constexpr std::string_view kEndOfHeadMarker = "\r\n\r\n";

enum class IntakeStep {
    respond,   // the head is complete, or nothing more will come: answer what was gathered
    drop,      // too much without the end of the head: close unanswered
    readMore,  // keep reading
};

// Decides after each read. `gathered` holds every byte so far, the latest read's `latestBytes`
// at its end; `inputEnded` is set when the peer finished sending or the read failed. The marker
// is looked for across the boundary to the previous read, so a split marker is found; the limit
// applies only when no marker was found.
IntakeStep nextIntakeStep(std::string_view gathered, std::size_t latestBytes, bool inputEnded);

}  // namespace hummingtide
