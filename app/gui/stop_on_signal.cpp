#include "app/gui/stop_on_signal.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

namespace iploc {
namespace {

// While the modal export runs the window refuses to close; it is asked again this often.
constexpr int kRetryMilliseconds = 100;

} // namespace

void StopOnSignal::BlockStopSignals() {
    iploc::BlockStopSignals();
}

StopOnSignal::StopOnSignal(QWidget& window) : window_(&window) {
    // Without a descriptor the signals are unblocked and end the process as they normally would.
    if (signals_.Descriptor() < 0) return;
    notifier_ = new QSocketNotifier(signals_.Descriptor(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { SignalArrived(); });
}

void StopOnSignal::SignalArrived() {
    if (signals_.TakeSignals()) TryClose();
}
void StopOnSignal::TryClose() {
    if (window_ == nullptr || !window_->isVisible()) {
        QCoreApplication::exit(0);
        return;
    }
    if (window_->close()) {
        // Also ends a message box's loop that may be running inside the main loop.
        QCoreApplication::exit(0);
        return;
    }
    QTimer::singleShot(kRetryMilliseconds, this, [this] { TryClose(); });
}

} // namespace iploc
