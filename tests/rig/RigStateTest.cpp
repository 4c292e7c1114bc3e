/*
 * Tests the rig state record and its partial patches. It checks their JSON object and text forms,
 * how merge treats engaged and engaged-null fields, and how the controller publishes each patch to
 * its single observer. A mirror built only from published patches must match the controller's
 * record, and resetLink must clear the per-link fields and start a new connection id.
 */
#include "rig/RigState.h"
#include "RigFixture.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace vorpin;
using namespace vorpin::rig;
using namespace vorpin::test;

namespace {

// QJsonObject keeps its keys sorted, so the expected strings list fields alphabetically, not in
// declaration order.
QByteArray compact(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

TEST(RigState, InitialRecordAsJson) {
    // fullPatch engages every field. Unset optionals show as null, empty maps as {} and the empty
    // curve as [].
    EXPECT_EQ(
        compact(toJson(fullPatch(initialState))),
        QByteArray("{\"a3ReceivedCount\":0,\"a9ReceivedCount\":0,\"autoShutOff\":15,\"battery\":0,\"brightness\":100,"
                   "\"charging\":false,\"connected\":false,\"connectionId\":0,\"countdown\":0,\"customCurve\":[],"
                   "\"deviceType\":null,\"haptic\":true,\"heatMode\":0,\"heating\":false,\"holdActive\":false,"
                   "\"holdTime\":0,\"lightMode\":26,\"linkA3\":0,\"linkFirmware\":null,\"linkName\":null,"
                   "\"linkSerial\":null,\"maxExtensions\":0,\"postConnectSyncing\":false,\"profile\":0,"
                   "\"profileCustomCurves\":{},\"profileHoldTimes\":{},\"profileModes\":{},\"profileTemps\":{},"
                   "\"rigUnit\":\"F\",\"sessionExtend\":0,\"sessionMaxReached\":false,\"stats\":null,"
                   "\"targetTemp\":0,\"tempOffset\":0,\"temperature\":0}"));
}

TEST(RigState, PatchJsonCarriesOnlyItsFieldsWithNullsMapsAndCurves) {
    RigStatePatch patch;
    EXPECT_TRUE(isEmpty(patch));
    EXPECT_EQ(compact(toJson(patch)), QByteArray("{}"));
    patch.heating = true;
    // emplace engages the field with a null value. It is emitted as null, unlike a field that was
    // never set, which is left out.
    patch.linkSerial.emplace(); // null
    patch.profileModes = ProfileValues{{1, 161}, {3, 241}};
    patch.profileCustomCurves = ProfileCurves{{2, Curve{{400, 0}, {450, 30}}}};
    // Positional order: favoriteTempF, totalHeatingCycles, mostCyclesInADay, totalChargeCycles,
    // favoriteHeatingProfile, favoriteHoldTime, totalTimeSeconds. The output lists them sorted by
    // name.
    patch.stats = RigStats{480, 12, 3, 40, 177, 30, 3600};
    EXPECT_FALSE(isEmpty(patch));
    EXPECT_EQ(
        compact(toJson(patch)),
        QByteArray("{\"heating\":true,\"linkSerial\":null,"
                   "\"profileCustomCurves\":{\"2\":[{\"tempF\":400,\"timeSecs\":0},{\"tempF\":450,\"timeSecs\":30}]},"
                   "\"profileModes\":{\"1\":161,\"3\":241},"
                   "\"stats\":{\"favoriteHeatingProfile\":177,\"favoriteHoldTime\":30,\"favoriteTempF\":480,"
                   "\"mostCyclesInADay\":3,\"totalChargeCycles\":40,\"totalHeatingCycles\":12,"
                   "\"totalTimeSeconds\":3600}}"));
}

// toJsonText is checked by parsing it back and comparing it with toJson. The inputs cover escapes,
// control bytes, DEL, non-ASCII, an emoji, both 32-bit extremes, a negative map key and an empty
// curve.
TEST(RigState, JsonTextIsTheSameObjectAsJson) {
    RigStatePatch strings;
    strings.linkName = QStringLiteral("quote\" back\\ nl\n tab\t bell\x01 del\x7f é 😀 / <");
    strings.linkSerial.emplace();
    strings.deviceType = QStringLiteral("switchgo");
    RigStatePatch numbers;
    numbers.tempOffset = -50;
    numbers.temperature = 2147483647;
    numbers.connectionId = -2147483647 - 1;
    numbers.stats = RigStats{480, 12, 3, 40, 177, 30, 3600};
    numbers.profileCustomCurves = ProfileCurves{{-1, Curve{}}, {2, Curve{{400, 0}, {450, 30}}}};
    numbers.customCurve = Curve{{250, 90}};
    numbers.profileTemps = ProfileValues{{12, 500}, {3, 480}};
    for (const RigStatePatch& patch : {RigStatePatch{}, strings, numbers, fullPatch(initialState)}) {
        const QByteArray text = toJsonText(patch);
        QJsonParseError error{};
        const QJsonDocument parsed = QJsonDocument::fromJson(text, &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << text.toStdString();
        EXPECT_EQ(parsed.object(), toJson(patch)) << text.toStdString();
    }
    // The text does not follow the sorted order; it starts with temperature. Parsed objects
    // compare without regard to order, so only the missing whitespace is checked here.
    EXPECT_EQ(toJsonText(numbers).left(16), QByteArray("{\"temperature\":2")) << "compact, no spaces";
}

TEST(RigState, MergeChangesOnlyEngagedFieldsAndCanSetNull) {
    RigState state;
    RigStatePatch first;
    first.linkSerial = QStringLiteral("12-3456");
    first.temperature = 420;
    merge(state, first);
    RigStatePatch second;
    second.linkSerial.emplace();
    second.battery = 55;
    // The engaged null in the second patch sets linkSerial back to null, so the result equals a
    // default record plus the two numbers.
    merge(state, second);
    RigState expected;
    expected.temperature = 420;
    expected.battery = 55;
    EXPECT_EQ(state, expected);

    RigStatePatch combined = first;
    // Merging one patch into another keeps the later engaged null as engaged, so applying the
    // combined patch still clears the field.
    merge(combined, second);
    EXPECT_EQ(combined.temperature, 420);
    EXPECT_EQ(combined.linkSerial, std::make_optional(Nullable<QString>())) << "engaged, null";
    EXPECT_EQ(combined.battery, 55);
}

TEST_F(RigTest, UpdateStateMergesThenHandsTheSamePartialToTheObserverOnce) {
    RigStatePatch patch;
    patch.targetTemp = 480;
    patch.deviceType = QStringLiteral("switchgo");
    core().updateState(patch);
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0], patch);
    EXPECT_EQ(state().targetTemp, 480);
    EXPECT_EQ(state().deviceType, QStringLiteral("switchgo"));
    EXPECT_EQ(state().brightness, 100) << "other fields keep their values";

    std::vector<RigStatePatch> second;
    // Setting a new callback replaces the old one rather than adding to it.
    service->setStateCallback([&](const RigStatePatch& p) { second.push_back(p); });
    core().updateState(patch);
    EXPECT_EQ(published.size(), 1u) << "a later observer replaces the first";
    EXPECT_EQ(second.size(), 1u);
}

// The mirror sees only the published patches. Equality proves that linking, status, A3 and serial
// frames change the record only through patches that reach the observer.
TEST_F(RigTest, ObserverRebuildsTheWholeRecordFromPartials) {
    RigState mirror = initialState;
    service->setStateCallback([&](const RigStatePatch& p) { merge(mirror, p); });
    link(QStringLiteral("switchgo"), QStringLiteral("V2-261202"));
    service->handleNotificationData(StatusFrame{.profile = 2, .heating = true, .temp = 210, .unit = 12}.bytes());
    service->handleNotificationData(bytes({0xA3, 6, 2, 1, 194, 0xA3}));
    service->handleNotificationData(bytes({0xC3, 10, '1', '2', '-', '3', '4', '5', '6', 0xC3}));
    EXPECT_EQ(mirror, state());
}

TEST_F(RigTest, ResetLinkStartsANewLinkAndForgetsTheOld) {
    link(QStringLiteral("switch2"), QStringLiteral("V2-261202"));
    // The offset byte 251 reads as signed, 251−256 = −5, and unit 12 makes the rig unit C.
    service->handleNotificationData(StatusFrame{.offset = 251, .unit = 12}.bytes());
    service->handleNotificationData(bytes({0xC3, 6, 'S', 'N', '1', 0xC3}));
    service->handleNotificationData(bytes({0xA2, 11, 0, 0, 1, 0, 0, 0, 0, 0, 0xA2}));
    ASSERT_EQ(state().rigUnit, QStringLiteral("C"));
    ASSERT_EQ(state().tempOffset, -5);
    ASSERT_TRUE(state().stats.has_value());
    ASSERT_EQ(service->device().getDeviceSerial(), QStringLiteral("SN1"));
    const int before = state().connectionId;

    published.clear();
    // The name is trimmed, connectionId goes up by one, and only the per-link fields are reset.
    // The device's stored serial is cleared too.
    core().resetLink(QStringLiteral("  Kitchen Rig \n"));
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(compact(toJson(published[0])),
              QByteArray("{\"connectionId\":" + QByteArray::number(before + 1) +
                         ",\"linkA3\":0,\"linkFirmware\":null,\"linkName\":\"Kitchen Rig\",\"linkSerial\":null,"
                         "\"rigUnit\":\"F\",\"stats\":null,\"tempOffset\":0}"));
    EXPECT_EQ(service->device().getDeviceSerial(), std::nullopt);

    // A missing name and a blank name both leave linkName null.
    for (const std::optional<QString>& name :
         {std::optional<QString>(), std::optional<QString>(QStringLiteral("  "))}) {
        core().resetLink(name);
        EXPECT_EQ(state().linkName, std::nullopt);
    }
}
