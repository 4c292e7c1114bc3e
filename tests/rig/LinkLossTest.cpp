// A link that ends in the middle of a multi-frame operation: nothing of it reaches the next
// link and no flag stays set.
#include "RigFixture.h"
#include "RigTestJson.h"
#include "rig/RigFrames.h"

#include <gtest/gtest.h>

using namespace vorpin;
using namespace vorpin::rig;
using namespace vorpin::test;

namespace {

class LinkLossTest : public RigTest {
protected:
    // Every test here links the same reachable device, so a manual connect through the chooser
    // succeeds once the connect delay has passed.
    LinkLossTest() { transport.reachable << RIG; }

    // A manual connect, and the rig's first status report on that link.
    void linkByHand(const StatusFrame& status, qint64 connectMs = FakeBleTransport::CONNECT_MS) {
        // The chooser answers once with RIG. connectMs lets a caller advance longer than
        // CONNECT_MS when an older write still holds the queue.
        transport.chooserPicks << BleDevice{RIG, QStringLiteral("Rig")};
        auto linked = start(service->connection().connect(SWITCH2));
        clock.advance(connectMs);
        ASSERT_EQ(*linked, true);
        transport.report(status.bytes());
        transport.report(status.bytes());
    }
    // Collects the frames written from index first onward, so a check sees only what a later link
    // sent.
    QList<QByteArray> framesSince(std::size_t first) const {
        QList<QByteArray> frames;
        for (std::size_t i = first; i < transport.writes.size(); ++i)
            frames << transport.writes[i].value;
        return frames;
    }
};

// A heating status report, which toggleHold needs because hold is refused without a running
// session.
const StatusFrame HEATING{.heating = true, .mode = 209, .temp = 455};

} // namespace

// Each case starts a multi-frame operation, checks that only its first frame went out, drops the
// link 10 ms later, links again, and checks that the rest never followed.
TEST_F(LinkLossTest, ASequenceCutByADropSendsNothingMoreOnTheNextLink) {
    struct Case {
        const char* what;
        std::function<QCoro::Task<bool>(RigController&)> run;
        quint8 firstOpcode;
    };
    const Case cases[] = {
        {"hold entry",
         [](RigController& s) -> QCoro::Task<bool> {
             co_await s.toggleHold();
             co_return false;
         },
         0xB9},
        {"curve upload",
         [](RigController& s) {
             return s.setCustomCurve({{400, 0}, {450, 20}, {500, 40}, {520, 60}});
         },
         0xB5},
        {"name write",
         [](RigController& s) { return s.device().setDeviceName(QStringLiteral("Twenty-nine characters long")); },
         0xD1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh controller for each case, so no sequence or flag carries over. The stored name
        // key is removed so that the final check sees only what this case stored.
        service = std::make_unique<RigController>(clock, store, transport);
        store.remove(QStringLiteral("switch2_device_name_switch2"));
        linkByHand(HEATING);
        const std::size_t before = transport.writes.size();
        auto result = start(c.run(*service));
        // Exactly one frame at this point, so the drop lands in the middle of the sequence.
        ASSERT_EQ(transport.writes.size(), before + 1);
        EXPECT_EQ(static_cast<quint8>(transport.writes.back().value[0]), c.firstOpcode);

        clock.advance(10);
        transport.dropLink(RIG);
        EXPECT_FALSE(state().holdActive) << "hold ends with the link";
        const std::size_t afterDrop = transport.writes.size();
        linkByHand(StatusFrame{});
        // 3000 ms is long enough for every remaining step of the cut sequence to have run had it
        // not been stopped.
        clock.advance(3000);
        EXPECT_EQ(*result, false);
        const QList<QByteArray> next = framesSince(afterDrop);
        ASSERT_FALSE(next.isEmpty());
        // Any hold, curve or name frame here would be a step of the old link's operation leaking
        // onto the new link.
        for (const QByteArray& frame : next)
            EXPECT_EQ(static_cast<quint8>(frame[0]), 0xB1) << "only time frames (link start, statistics)";
        EXPECT_FALSE(state().holdActive);
        // The stored name is the chooser device's "Rig", not the string whose second frame never
        // went out.
        EXPECT_EQ(store.get(QStringLiteral("switch2_device_name_switch2")).value_or(QString()), QStringLiteral("Rig"))
            << "the unfinished name is not stored";
    }
}

// The first write takes 300 ms, so the two later operations queue behind it and are still waiting
// when the link drops at 50 ms.
TEST_F(LinkLossTest, FramesQueuedForOneLinkNeverReachTheNext) {
    linkByHand(StatusFrame{});
    transport.nextWrite(300);
    auto first = start(service->setTemperature(400));
    auto second = start(service->setTemperature(410));
    auto third = start(service->device().startClean());
    clock.advance(50);
    transport.dropLink(RIG);
    linkByHand(StatusFrame{}, 250); // its time frame waits for the slow write of the old link
    // 300 ms lets the slow write finish and the queue drain, so any leftover from the old link
    // would show up in writes.
    clock.advance(300);
    EXPECT_EQ(*second, false);
    EXPECT_EQ(*third, false);
    // 0xC6 is the opcode that startClean sends, as the frame tables in the operations tests show.
    for (const auto& w : transport.writes)
        EXPECT_NE(static_cast<quint8>(w.value[0]), 0xC6) << "the cleaning frame of the old link";
}

// A disconnect by the user ends hold, heating and the connection, but keeps the heat mode 209
// taken from the report.
TEST_F(LinkLossTest, UserDisconnectInHoldEndsHold) {
    linkByHand(HEATING);
    spawn(service->toggleHold(), QStringLiteral("hold"));
    clock.advance(1000);
    ASSERT_TRUE(state().holdActive);
    spawn(service->connection().disconnect(), QStringLiteral("disconnect"));
    clock.advance(100);
    EXPECT_TRUE(hasFields(state(), R"({"holdActive":false,"heatMode":209,"connected":false,"heating":false})"));
}
