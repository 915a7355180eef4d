/*
 * Listens to the raw X events of the application and calls the given function once when the main
 * window's own X window is destroyed; every event is passed on.
 */
#include "wizard/qt/WindowGoneWatch.h"

#include <xcb/xcb.h>

#include <QtCore/QCoreApplication>
#include <QtWidgets/QWidget>
#include <utility>

TWindowGoneWatch::TWindowGoneWatch(QWidget& window, std::function<void()> gone)
    : FWindow(window), FGone(std::move(gone)) {
    QCoreApplication::instance()->installNativeEventFilter(this);
}

TWindowGoneWatch::~TWindowGoneWatch() {
    if (QCoreApplication* application = QCoreApplication::instance()) application->removeNativeEventFilter(this);
}

bool TWindowGoneWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (FReported || eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks an event sent by another client: a sent notice arrives as 0x91 instead of
    // 0x11.
    if ((event->response_type & ~0x80) != XCB_DESTROY_NOTIFY) return false;
    const auto* destroyed = static_cast<const xcb_destroy_notify_event_t*>(message);
    const WId window = FWindow.internalWinId();
    if (window == 0 || destroyed->window != window) return false;
    // Set before the call, so events dispatched while FGone runs cannot start it again.
    FReported = true;
    FGone();
    return false;
}
