/*
 * Checks when ChooserStatus tells an open DialogDeviceChooser that a scan is running, that nothing
 * was found, or that a device can be picked. Each status line is recorded with the request id it
 * was sent for. This lets tests show that a closed or replaced chooser receives nothing further.
 */
#include "ble/ChooserStatus.h"
#include "ble/BleBridge.h"
#include "rig/RigGatt.h"
#include "runtime/VirtualScheduler.h"
#include "sim/SimulatedBluetooth.h"
#include "support/TaskProbe.h"

#include <gtest/gtest.h>

using namespace vorpin;

namespace {

class ChooserStatusTest : public ::testing::Test {
protected:
    ChooserStatusTest() {
        status.addObserver([this](qint64 id, const QString& text) { lines << std::pair(id, text); });
    }
    ~ChooserStatusTest() override { chooser.cancelOpen(); } // no choose() left waiting
    qint64 open() {
        // Each pending choose() probe sits behind a unique_ptr, so it keeps one address as the
        // vector grows. The returned id is read from openRequest after the new chooser has opened.
        asks.emplace_back(
            std::make_unique<TaskProbe<Result<BleDevice>>>(chooser.choose({rig::SWITCH2_LAYOUT.scanService})));
        return chooser.openRequest();
    }
    void scanForAWhile() {
        ASSERT_TRUE(bridge.scanStart({rig::SWITCH2_LAYOUT.scanService}).isOk());
        clock.advance(500);
    }

    // Declaration order builds clock, radio, bridge and chooser before the status object that
    // takes them by reference.
    VirtualScheduler clock;
    sim::SimulatedBluetooth radio{clock};
    BleBridge bridge{radio, clock};
    DialogDeviceChooser chooser;
    ChooserStatus status{chooser, bridge, clock};
    std::vector<std::unique_ptr<TaskProbe<Result<BleDevice>>>> asks;
    QList<std::pair<qint64, QString>> lines;
};

} // namespace

TEST_F(ChooserStatusTest, SaysNothingFoundOnlyWhenNoDeviceShowedInTime) {
    const qint64 id = open();
    // One millisecond short of CHOOSER_NOTHING_FOUND_MS only the scanning line exists; the
    // nothing-found line appears exactly at the limit.
    clock.advance(CHOOSER_NOTHING_FOUND_MS - 1);
    EXPECT_EQ(lines, (QList<std::pair<qint64, QString>>{{id, CHOOSER_SCANNING}}));
    clock.advance(1);
    EXPECT_EQ(lines.last(), std::pair(id, CHOOSER_NOTHING_FOUND));
    // A device that shows late still gets picked.
    scanForAWhile();
    EXPECT_EQ(lines.last(), std::pair(id, CHOOSER_PICK));
}

TEST_F(ChooserStatusTest, AListedDeviceKeepsThePickLine) {
    const qint64 id = open();
    scanForAWhile();
    clock.advance(CHOOSER_NOTHING_FOUND_MS * 2);
    EXPECT_EQ(lines, (QList<std::pair<qint64, QString>>{{id, CHOOSER_SCANNING}, {id, CHOOSER_PICK}}));
}

TEST_F(ChooserStatusTest, AClosedOrReplacedDialogHearsNothingMore) {
    const qint64 first = open();
    const qint64 second = open(); // ends the first one as cancelled
    clock.advance(CHOOSER_NOTHING_FOUND_MS - 1);
    ASSERT_TRUE(chooser.cancel(second).isOk());
    scanForAWhile();
    clock.advance(CHOOSER_NOTHING_FOUND_MS);
    EXPECT_EQ(lines, (QList<std::pair<qint64, QString>>{{first, CHOOSER_SCANNING}, {second, CHOOSER_SCANNING}}));
    EXPECT_TRUE(asks[0]->done() && asks[1]->done());
}
