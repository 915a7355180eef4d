// Where the keyboard focus goes when a page shows: to its first control in keyboard order (the
// port box on page 2, the first action on page 4); on a page without one to Next, at once or, when
// Next is disabled then, as soon as it is enabled (boot mode established, the upgrade done). A
// whole upgrade can so be done with Enter and typing alone. The front ends tell it what happens
// and give it the two ways to place the focus.
#pragma once

#include <functional>

class TPageFocus {
public:
    // The page number shown; its focus is due.
    void PageShown(int page) { FDuePage = page; }

    // Places the focus if it is due and the page still shows: focusFirstControl gives it to the
    // page's first control (false if it has none), focusNext to Next (false while it is disabled).
    // Called once the page's buttons are set, and again whenever Next is enabled.
    void Place(int pageShowing, const std::function<bool(int page)>& focusFirstControl,
               const std::function<bool()>& focusNext) {
        if (FDuePage == 0 || FDuePage != pageShowing) return;
        if (focusFirstControl(FDuePage) || focusNext()) FDuePage = 0;
    }

private:
    int FDuePage = 0;  // 0: nothing due
};
