// Notices when the main window's window on the X display is destroyed by another program (a window
// manager's "destroy", xdotool windowclose) rather than closed. The toolkit passes that on to nobody:
// the program would go on invisibly, holding the serial port.
#pragma once

#include <QtCore/QAbstractNativeEventFilter>
#include <functional>

class QWidget;

class TWindowGoneWatch final : public QAbstractNativeEventFilter {
public:
    // Calls gone once, from the event dispatch, when the window's native window is destroyed.
    TWindowGoneWatch(QWidget& window, std::function<void()> gone);
    ~TWindowGoneWatch() override;
    TWindowGoneWatch(const TWindowGoneWatch&) = delete;
    TWindowGoneWatch& operator=(const TWindowGoneWatch&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    QWidget& FWindow;
    std::function<void()> FGone;
    bool FReported = false;
};
