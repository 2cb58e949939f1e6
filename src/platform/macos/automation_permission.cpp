#include "platform/macos/automation_permission.h"

#include <mutex>
#include <thread>
#include <utility>

namespace hummingtide {

struct AutomationPermission::Shared {
    enum class State {
        unknown,  // nothing kept: the next reading asks the system
        allowed,
        refused,     // kept until checkedAt + recheckAfter
        asking,      // the prompt is up
        unanswered,  // the prompt came back without an answer; not shown again unasked
    };

    Shared(System system, Clock::duration recheckAfter, Clock::duration readAnywayAfter)
        : system(std::move(system)), recheckAfter(recheckAfter), readAnywayAfter(readAnywayAfter) {}

    // Set at construction, read by both threads.
    const System system;
    const Clock::duration recheckAfter;
    const Clock::duration readAnywayAfter;
    ListenerSlot decided;

    std::mutex mutex;
    std::optional<int> process;  // the process the state is about
    State state = State::unknown;
    Clock::time_point checkedAt;
    // Since when the system has not been able to say, for this process; nothing once it has.
    std::optional<Clock::time_point> unclearSince;
};

AutomationPermission::AutomationPermission(System system, Clock::duration recheckAfter,
                                           Clock::duration readAnywayAfter)
    : shared_(std::make_shared<Shared>(std::move(system), recheckAfter, readAnywayAfter)) {}

AutomationPermission::~AutomationPermission() {
    // Waits for a listener that runs; a request still asking finds none afterwards.
    shared_->decided.set({});
}

void AutomationPermission::listen(ListenerSlot::Listener listener) {
    shared_->decided.set(std::move(listener));
}

AutomationConsent AutomationPermission::consentFor(int process) {
    using State = Shared::State;
    Shared& shared = *shared_;
    bool keptRefusal = false;
    {
        std::lock_guard lock(shared.mutex);
        if (shared.process != process) {
            // Another player process: what was kept was about the one before.
            shared.process = process;
            shared.state = State::unknown;
            shared.unclearSince.reset();
        }
        switch (shared.state) {
            case State::allowed:
                return AutomationConsent::allowed;
            case State::asking:
            case State::unanswered:
                return AutomationConsent::undecided;
            case State::refused:
                if (shared.system.now() - shared.checkedAt < shared.recheckAfter) {
                    return AutomationConsent::refused;
                }
                keptRefusal = true;
                break;
            case State::unknown:
                break;
        }
    }
    // Without prompting, so it answers at once.
    const std::optional<AutomationConsent> answer = shared.system.determine(process, false);
    std::lock_guard lock(shared.mutex);
    const Clock::time_point now = shared.system.now();
    // The user may have come back meanwhile, which lets the prompt come again.
    keptRefusal = keptRefusal && shared.process == process && shared.state == State::refused;
    const bool saidClearly = answer && *answer != AutomationConsent::unclear;
    if (saidClearly) {
        shared.unclearSince.reset();
    } else if (!shared.unclearSince) {
        shared.unclearSince = now;
    }
    // A refusal is not asked about anew: "would need consent" (which some macOS versions answer
    // for a refused target) or no clear answer keeps it, to be looked at again later. The user
    // is asked again only on coming back.
    if (keptRefusal && (!saidClearly || *answer == AutomationConsent::undecided)) {
        shared.checkedAt = now;
        return AutomationConsent::refused;
    }
    if (!saidClearly) {
        shared.state = State::unknown;
        // The reading finds out, and a refused event is kept.
        return now - *shared.unclearSince >= shared.readAnywayAfter ? AutomationConsent::allowed
                                                                    : AutomationConsent::unclear;
    }
    switch (*answer) {
        case AutomationConsent::allowed:
            shared.state = State::allowed;
            break;
        case AutomationConsent::refused:
            shared.state = State::refused;
            shared.checkedAt = now;
            break;
        case AutomationConsent::undecided:
            shared.state = State::asking;
            askUser(process);
            break;
        case AutomationConsent::unclear:
            break;  // handled above
    }
    return *answer;
}

void AutomationPermission::askUser(int process) {
    // Detached: the prompt may stay up for as long as the application runs, and quitting must
    // not wait for it. The thread holds what it writes to.
    std::thread([shared = shared_, process] {
        using State = Shared::State;
        const std::optional<AutomationConsent> answer = shared->system.determine(process, true);
        {
            std::lock_guard lock(shared->mutex);
            if (shared->process == process && shared->state == State::asking) {
                if (answer == AutomationConsent::allowed) {
                    shared->state = State::allowed;
                } else if (answer == AutomationConsent::refused) {
                    shared->state = State::refused;
                    shared->checkedAt = shared->system.now();
                } else if (answer == AutomationConsent::undecided) {
                    shared->state = State::unanswered;
                } else {
                    shared->state = State::unknown;
                }
            }
        }
        shared->decided.call();
    }).detach();
}

void AutomationPermission::readingRefused(int process) {
    std::lock_guard lock(shared_->mutex);
    shared_->process = process;
    shared_->state = Shared::State::refused;
    shared_->checkedAt = shared_->system.now();
}

void AutomationPermission::userMayHaveChangedIt() {
    using State = Shared::State;
    std::lock_guard lock(shared_->mutex);
    if (shared_->state == State::refused || shared_->state == State::unanswered) {
        shared_->state = State::unknown;
    }
}

}  // namespace hummingtide
