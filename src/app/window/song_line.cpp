#include "app/window/song_line.h"

#include "app/app_texts.h"
#include "app/qt_text.h"

#include <string_view>

namespace hummingtide {

namespace {

QString reasonText(NoPlaybackReason reason) {
    switch (reason) {
        case NoPlaybackReason::notRunning:
            return QString::fromUtf8(kPlayerNotRunningText);
        case NoPlaybackReason::nothingLoaded:
            return QString::fromUtf8(kNoSongText);
        case NoPlaybackReason::notAllowed:
            return fromUtf8(kPlayerRefusedText);
        case NoPlaybackReason::notDecided:
            return QString::fromUtf8(kPlayerPermissionPendingText);
        case NoPlaybackReason::notAnswering:
            return QString::fromUtf8(kPlayerNotAnsweringText);
        case NoPlaybackReason::unreadable:
            return QString::fromUtf8(kPlayerUnreadableText);
    }
    return QString::fromUtf8(kNoSongText);
}

// Two lines, or only the second when the first has nothing to say.
QString lines(const QString& first, const QString& second) {
    if (first.isEmpty()) {
        return second;
    }
    if (second.isEmpty()) {
        return first;
    }
    return first + QLatin1Char('\n') + second;
}

}  // namespace

QString songLineText(const PlaybackReading& reading) {
    if (!reading.value) {
        return reasonText(reading.reason);
    }
    const PlaybackSnapshot& snapshot = *reading.value;
    const QString name = QString::fromStdString(snapshot.name);
    if (snapshot.kind == PlaybackKind::ad) {
        // The advertiser's title, when there is one; the advertiser is no artist.
        return lines(QString::fromUtf8(kAdvertisementText), name);
    }
    // A podcast episode has no artists on Linux; its show comes as the album.
    const std::string& byWhom = !snapshot.artists.empty()                ? snapshot.artists
                                : snapshot.kind == PlaybackKind::episode ? snapshot.album
                                                                         : snapshot.artists;
    return lines(QString::fromStdString(byWhom), name);
}

QString spokenSongLine(const QString& shownText) {
    QString spoken = shownText;
    spoken.replace(QLatin1Char('\n'), QStringLiteral(" \u2014 "));
    return spoken;
}

}  // namespace hummingtide
