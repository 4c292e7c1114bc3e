#include "RigFixture.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace vorpin;
using namespace vorpin::rig;
using namespace vorpin::test;

// Every report passes through handleNotificationData whatever its bytes. Inputs are handed over
// in buffers of exactly their length, so under AddressSanitizer a read past the end fails.
TEST_F(RigTest, AnyBytesOfAnyLengthAreHandledWithoutCrashing) {
    std::mt19937 random(20261216);
    const int opcodes[] = {0xA9, 0xA3, 0xA5, 0xA7, 0xA2, 0xAA, 0xAB, 0xC3};
    auto byte = [&] { return static_cast<char>(random() & 0xFF); };
    auto deliver = [&](const std::vector<char>& buffer) {
        const std::unique_ptr<char[]> exact(new char[buffer.size() ? buffer.size() : 1]);
        std::copy(buffer.begin(), buffer.end(), exact.get());
        EXPECT_NO_THROW(
            service->handleNotificationData(QByteArrayView(exact.get(), static_cast<qsizetype>(buffer.size()))));
    };

    int published = 0; // not kept: tens of thousands of patches would dominate the run
    service->setStateCallback([&](const RigStatePatch& patch) {
        if (++published % 50 == 0) { // the page's text form of what decoding produced
            EXPECT_EQ(QJsonDocument::fromJson(toJsonText(patch)).object(), toJson(patch));
        }
    });
    link(QStringLiteral("switchgo"), QStringLiteral("V2-261202"));
    int delivered = 0;
    constexpr int ROUNDS = 2500;
    for (int round = 0; round < ROUNDS; ++round) {
        if (round % 250 == 0)
            service->setStealthMode(round % 500 == 0);
        if (round % 300 == 0)
            core().enterHold(455);
        const int opcode = round % 9 == 8 ? static_cast<int>(random() & 0xFF) : opcodes[round % 8];
        const std::size_t length = random() % 40;
        std::vector<char> report(length);
        for (char& b : report)
            b = byte();
        if (length > 0)
            report[0] = static_cast<char>(opcode);
        if (length > 1 && random() % 2)
            report[1] = static_cast<char>(length); // a consistent length byte half of the time
        if (length > 2 && random() % 2)
            report[length - 1] = static_cast<char>(opcode);
        // The whole report, then every truncation of it.
        for (std::size_t cut = length + 1; cut-- > 0;) {
            deliver(std::vector<char>(report.begin(), report.begin() + static_cast<std::ptrdiff_t>(cut)));
            ++delivered;
        }
        clock.advance(static_cast<qint64>(random() % 400)); // lets echo windows, timers and sends run
    }
    clock.advance(10000);
    EXPECT_GT(delivered, ROUNDS * 10);
    EXPECT_GT(published, 1000);
    EXPECT_GT(state().a9ReceivedCount, 0) << "some status reports were well-formed enough to decode";
    EXPECT_GE(state().connectionId, 1);
}
