#include "app/song_line.h"

#include "app/app_texts.h"
#include "common/platform_texts.h"

namespace hummingtide {

QString songLineText(const std::optional<PlaybackSnapshot>& reading, bool playerRefused) {
    if (!reading) {
        if (playerRefused) {
            return QString::fromUtf8(kPlayerRefusedText.data(),
                                     static_cast<qsizetype>(kPlayerRefusedText.size()));
        }
        return QString::fromUtf8(kNoSongText);
    }
    // Used as the player reports them: an empty artists text leaves an empty first line.
    return QString::fromStdString(reading->artists) + QLatin1Char('\n') +
           QString::fromStdString(reading->name);
}

}  // namespace hummingtide
