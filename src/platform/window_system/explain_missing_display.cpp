/*
 * Swaps in a process-wide Qt message handler for the lifetime of one object: the constructor
 * installs it and keeps the handler it replaced, and the destructor puts that one back. In
 * between, each Qt message goes to standard error, and a fatal one is followed by advice on
 * displays, whatever its cause.
 */
#include "platform/window_system/explain_missing_display.h"

#include <QByteArray>
#include <QString>

#include <cstdio>

namespace hummingtide {

namespace {

constexpr auto kNoDisplayText =
    "Hummingtide Helper could not open its window: no display it can use was found. On a "
    "Wayland desktop, install the package qt6-wayland (or turn on XWayland); on X11, check that "
    "DISPLAY is set. Without a display, QT_QPA_PLATFORM=offscreen runs the helper without a "
    "window.\n";

// Writes every message as Qt's own handler does, and the helper's line after a fatal one.
void explainFatalMessages(QtMsgType type, const QMessageLogContext& context,
                          const QString& message) {
    const QByteArray line = qFormatLogMessage(type, context, message).toLocal8Bit() + '\n';
    std::fputs(line.constData(), stderr);
    if (type == QtFatalMsg) {
        std::fputs(kNoDisplayText, stderr);
    }
    // Qt aborts the process once the handler returns from a fatal message, so nothing may wait in
    // a buffer.
    std::fflush(stderr);
}

}  // namespace

ExplainMissingDisplay::ExplainMissingDisplay()
    : previous_(qInstallMessageHandler(explainFatalMessages)) {}

ExplainMissingDisplay::~ExplainMissingDisplay() {
    qInstallMessageHandler(previous_);
}

}  // namespace hummingtide
