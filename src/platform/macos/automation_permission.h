#pragma once

#include "common/listener_slot.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace hummingtide {

// What the user has said about this application sending the player Apple events.
enum class AutomationConsent {
    allowed,
    refused,
    undecided,  // never asked, or the prompt is still waiting for the user
    // The system could not say (Spotify starting or quitting, say): no event yet, ask again at the
    // next reading. Only consentFor() answers this.
    unclear,
};

// The user's Automation answer for the running player, kept per process. While it is undecided
// no reading may send an event: the first event would bring up the system's prompt, and the
// reading's short time limit would take it down again before the user could answer. Instead one
// request for consent, with the prompt, runs on a thread of its own for as long as the user takes,
// and the listener given at construction hears when it is answered, so that the next reading goes
// through at once. A refusal is looked at again, without prompting, once `recheckAfter` has passed
// or when the user may have changed it in the system's settings; the prompt comes again only in
// the second case (some macOS versions answer "would need consent" for a target the user
// refused). A system that cannot say is asked again by every reading, and no event is sent, until
// it has not said for `readAnywayAfter` for the same process: then the readings go ahead, so that
// a macOS that never answers cleanly still gets them, and a refused event is kept as a refusal.
class AutomationPermission {
  public:
    using Clock = std::chrono::steady_clock;

    // A table of functions, so that tests can give the system's answers and the time without
    // Apple's APIs.
    struct System {
        // The system's answer for `process`; with `askUser`, after showing the prompt and waiting
        // for the user, however long that takes. Nothing when the system could not say (the
        // process has gone, say).
        std::function<std::optional<AutomationConsent>(int process, bool askUser)> determine;
        std::function<Clock::time_point()> now = Clock::now;
    };

    static constexpr std::chrono::seconds kRecheckAfter{5};
    static constexpr std::chrono::seconds kReadAnywayAfter{10};

    AutomationPermission(System system,
                         std::chrono::steady_clock::duration recheckAfter = kRecheckAfter,
                         std::chrono::steady_clock::duration readAnywayAfter = kReadAnywayAfter);
    // Returns at once, also while a prompt is up: the request for consent only sets down its
    // answer if this permission still exists.
    ~AutomationPermission();
    AutomationPermission(const AutomationPermission&) = delete;
    AutomationPermission& operator=(const AutomationPermission&) = delete;

    // Any thread. Called once a prompt has been answered; an empty listener listens no more.
    void listen(ListenerSlot::Listener listener);

    // Playback queue, before a reading of `process`: whether its events may be sent. Asks the
    // system only when nothing is kept for that process, and never prompts on this thread.
    AutomationConsent consentFor(int process);
    // Playback queue: an event to `process` was refused.
    void readingRefused(int process);
    // Any thread: the user may have changed the answer in the system's settings (the window came
    // on screen, the application became active). A kept refusal, or an unanswered prompt, is
    // asked about again by the next reading.
    void userMayHaveChangedIt();

  private:
    struct Shared;
    void askUser(int process);

    std::shared_ptr<Shared> shared_;
};

}  // namespace hummingtide
