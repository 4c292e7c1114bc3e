/*
 * Keeps the chooser dialog's status text in step with the chooser's requests and the bridge's scan
 * results, and sends each change to observers with the request id. Opening a request replaces any
 * timer and shows the scanning text. A result for the still-open request switches to the pick text
 * and stops the timer.
 */
#include "ble/ChooserStatus.h"

#include "ble/BleBridge.h"

namespace vorpin {

ChooserStatus::ChooserStatus(DialogDeviceChooser& chooser, BleBridge& bridge, Scheduler& scheduler)
    : chooser_(chooser), scheduler_(scheduler) {
    requestObserver_ = chooser.addRequestObserver([this](const ChooserRequest& request) { opened(request.requestId); });
    QObject::connect(&bridge, &BleBridge::scanResult, &connections_, [this](const BleScanEvent&) { deviceSeen(); });
}

ChooserStatus::~ChooserStatus() {
    chooser_.removeRequestObserver(requestObserver_);
    scheduler_.cancel(timer_);
}

void ChooserStatus::opened(qint64 requestId) {
    scheduler_.cancel(timer_);
    requestId_ = requestId;
    timer_ = scheduler_.callAfter(CHOOSER_NOTHING_FOUND_MS, [this, requestId] { waitedLongEnough(requestId); });
    say(CHOOSER_SCANNING);
}

void ChooserStatus::deviceSeen() {
    // Results after the dialog closed (the scan stops a moment later) belong to no request.
    if (!requestId_ || chooser_.openRequest() != requestId_ || text_ == CHOOSER_PICK)
        return;
    scheduler_.cancel(timer_);
    say(CHOOSER_PICK);
}

void ChooserStatus::waitedLongEnough(qint64 requestId) {
    // Checking both the captured id and the current text means a late timer never speaks for
    // another request and never replaces the pick text.
    if (chooser_.openRequest() == requestId && text_ == CHOOSER_SCANNING)
        say(CHOOSER_NOTHING_FOUND);
}

void ChooserStatus::say(const QString& text) {
    text_ = text;
    observers_.notify(requestId_, text_);
}

} // namespace vorpin
