/*
 * Runs a handler and turns whatever it throws into an outcome, with EWindowClosed caught ahead of
 * the catch-all.
 */
#include "wizard/EventHandlerGuard.h"

#include "wizard/WindowHostServices.h"

THandlerOutcome RunGuarded(const std::function<void()>& handler) {
    try {
        handler();
        return THandlerOutcome::Done;
    } catch (const EWindowClosed&) {
        return THandlerOutcome::WindowClosed;
    } catch (...) {
        return THandlerOutcome::Failed;
    }
}
