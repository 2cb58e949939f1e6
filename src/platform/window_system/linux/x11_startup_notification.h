#pragma once

#include <QByteArray>

namespace hummingtide {

// Tells the X11 desktop that the launch with startup notification id `startupId` has shown its
// window ("remove: ID=..."), so that the launcher stops its busy feedback. Qt does this for the
// launch that shows a window; a later launch hands its id to the running helper, which shows
// the window instead. Does nothing off X11.
void completeX11StartupNotification(const QByteArray& startupId);

}  // namespace hummingtide
