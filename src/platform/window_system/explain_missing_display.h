#pragma once

#include <QtGlobal>

namespace hummingtide {

// While it lives, a start that Qt cannot give a window system to (no display, or no Qt plugin for
// the one there is, as on a Wayland-only desktop without qt6-wayland) says what to do about it on
// standard error, in a line of its own after Qt's message, before Qt ends the process. Made
// around the construction of the application object.
class ExplainMissingDisplay {
  public:
    ExplainMissingDisplay();
    ~ExplainMissingDisplay();

    ExplainMissingDisplay(const ExplainMissingDisplay&) = delete;
    ExplainMissingDisplay& operator=(const ExplainMissingDisplay&) = delete;

  private:
    QtMessageHandler previous_;
};

}  // namespace hummingtide
