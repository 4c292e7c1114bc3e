// Rig operations: what each publishes at once and the exact frames it sends, with the limits,
// rollbacks and multi-frame sequences that matter.
#include "RigFixture.h"
#include "RigTestJson.h"

#include <gtest/gtest.h>

using namespace vorpin;
using namespace vorpin::rig;
using namespace vorpin::test;

namespace {

const QString kNewFirmware = QStringLiteral("V2-261202");
const QString kOldFirmware = QStringLiteral("V1-250101");

QByteArray hex(const char* text) {
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// The settings frame of the linked test rig (profile 1, light mode 26, auto shut-off 15,
// Fahrenheit, haptic on, brightness 100) with the parts an operation sets.
QByteArray b9(bool heat, int extensions = 0, int offset = 0, int profile = 1, int brightness = 100) {
    QByteArray f = hex("b9 14 00 01 00 01 1a 01 0f 0f 00 aa 00 64 00 00 00 00 00 b9");
    f[3] = static_cast<char>(profile);
    f[10] = static_cast<char>(heat ? 0xaa : 0);
    f[12] = static_cast<char>(extensions);
    f[13] = static_cast<char>(brightness);
    f[14] = static_cast<char>(offset & 0xff);
    return f;
}

Curve curve(std::initializer_list<std::pair<int, int>> points) {
    Curve c;
    for (auto [tempF, timeSecs] : points)
        c.append(CurvePoint{tempF, timeSecs});
    return c;
}

void heatingDefaults(RigStatePatch& p) {
    p.heating = true;
    p.countdown = 40;
    p.maxExtensions = 6;
}

using Operation = std::function<QCoro::Task<bool>(BluetoothService&)>;

class OperationsTest : public RigTest {
protected:
    // A linked rig that has reported its status once, on firmware with quick adjust.
    void linkedRig(std::optional<QString> firmware = kNewFirmware) {
        linkAndReport(StatusFrame{}, std::move(firmware));
        published.clear();
        transport.writes.clear();
    }
    RigStatePatch publishedTogether() const {
        RigStatePatch all;
        for (const RigStatePatch& p : published)
            merge(all, p);
        return all;
    }
    std::vector<qint64> writeTimes() const {
        std::vector<qint64> times;
        for (const auto& w : transport.writes)
            times.push_back(w.startedAt);
        return times;
    }
};

} // namespace

TEST_F(OperationsTest, EachOperationPublishesAtOnceAndSendsItsFrames) {
    struct Case {
        const char* what;
        std::function<void(RigStatePatch&)> before;
        Operation op;
        bool result;
        const char* published; // every field published, "{}" for none
        QList<QByteArray> frames;
    };
    const auto none = [](RigStatePatch&) {};
    const auto heating = heatingDefaults;
    const Case cases[] = {
        {"setTemperature 200 sends 250",
         none,
         [](auto& s) { return s.setTemperature(200); },
         true,
         R"({"targetTemp":250})",
         {hex("b3 08 01 00 fa 00 79 b3")}},
        {"setTemperature 700 sends 650",
         none,
         [](auto& s) { return s.setTemperature(700); },
         true,
         R"({"targetTemp":650})",
         {hex("b3 08 01 02 8a 01 57 b3")}},
        {"setProfileTemperature of another profile",
         none,
         [](auto& s) { return s.setProfileTemperature(3, 480); },
         true,
         R"({"profileTemps":{"3":480}})",
         {hex("b3 08 03 01 e0 00 f8 b3")}},
        {"setProfileTemperature of the current profile",
         none,
         [](auto& s) { return s.setProfileTemperature(1, 900); },
         true,
         R"({"profileTemps":{"1":650},"targetTemp":650})",
         {hex("b3 08 01 02 8a 01 57 b3")}},
        {"setProfileTemperature of the current profile in hold",
         [](RigStatePatch& p) { p.holdActive = true; },
         [](auto& s) { return s.setProfileTemperature(1, 480); },
         true,
         R"({"profileTemps":{"1":480}})",
         {hex("b3 08 01 01 e0 00 f8 b3")}},
        {"setProfileTemperature 0 is refused",
         none,
         [](auto& s) { return s.setProfileTemperature(0, 480); },
         false,
         "{}",
         {}},
        {"setProfileTemperature 6 is refused",
         none,
         [](auto& s) { return s.setProfileTemperature(6, 480); },
         false,
         "{}",
         {}},
        {"setProfile brings the profile's known values",
         [](RigStatePatch& p) {
             p.profileTemps = ProfileValues{{3, 500}};
             p.profileModes = ProfileValues{{1, 161}, {3, 209}};
             p.profileCustomCurves = ProfileCurves{{3, curve({{400, 0}, {450, 20}})}};
         },
         [](auto& s) { return s.setProfile(3); },
         true,
         R"({"profile":3,"targetTemp":500,"heatMode":209,"customCurve":[{"tempF":400,"timeSecs":0},{"tempF":450,"timeSecs":20}]})",
         {b9(false, 0, 0, 3)}},
        {"setProfile without known values",
         none,
         [](auto& s) { return s.setProfile(4); },
         true,
         R"({"profile":4,"customCurve":[]})",
         {b9(false, 0, 0, 4)}},
        {"setHeatMode",
         none,
         [](auto& s) { return s.setHeatMode(177); },
         true,
         R"({"profileModes":{"1":177},"heatMode":177})",
         {hex("b5 05 01 b1 b5")}},
        {"setProfileMode of another profile",
         none,
         [](auto& s) { return s.setProfileMode(4, 225); },
         true,
         R"({"profileModes":{"1":161,"4":225}})",
         {hex("b5 05 04 e1 b5")}},
        {"setProfileMode of the current profile",
         none,
         [](auto& s) { return s.setProfileMode(1, 193); },
         true,
         R"({"profileModes":{"1":193},"heatMode":193})",
         {hex("b5 05 01 c1 b5")}},
        {"setHoldTime 120 is 90",
         none,
         [](auto& s) { return s.setHoldTime(120); },
         true,
         R"({"profileHoldTimes":{"1":90},"holdTime":90})",
         {hex("b7 06 01 00 5a b7")}},
        {"setHoldTime of another profile",
         none,
         [](auto& s) { return s.setHoldTime(20, 2); },
         true,
         R"({"profileHoldTimes":{"2":20}})",
         {hex("b7 06 02 00 14 b7")}},
        {"setHoldTime below 0 is 0",
         none,
         [](auto& s) { return s.setHoldTime(-5, 1); },
         true,
         R"({"profileHoldTimes":{"1":0},"holdTime":0})",
         {hex("b7 06 01 00 00 b7")}},
        {"startHeat",
         [](RigStatePatch& p) { p.holdTime = 30; },
         [](auto& s) { return s.startHeat(); },
         true,
         R"({"heating":true,"countdown":30,"sessionExtend":0,"sessionMaxReached":false,"maxExtensions":6,"tempOffset":0})",
         {b9(true)}},
        {"stopHeat sends the session's offset",
         [](RigStatePatch& p) {
             p.heating = true;
             p.countdown = 20;
             p.sessionExtend = 2;
             p.tempOffset = 10;
         },
         [](auto& s) { return s.stopHeat(); },
         true,
         R"({"heating":false,"countdown":0,"sessionExtend":0})",
         {b9(false, 0, 10)}},
        {"addTime with 85 s left publishes 90",
         [](RigStatePatch& p) {
             p.heating = true;
             p.countdown = 85;
             p.maxExtensions = 6;
         },
         [](auto& s) { return s.addTime(); },
         true,
         R"({"countdown":90,"sessionExtend":1})",
         {b9(true, 1)}},
        {"addTime with no extension left",
         [](RigStatePatch& p) {
             p.heating = true;
             p.sessionExtend = 2;
             p.maxExtensions = 2;
         },
         [](auto& s) { return s.addTime(); },
         false,
         "{}",
         {}},
        {"addTime after the ceiling",
         [](RigStatePatch& p) {
             heatingDefaults(p);
             p.sessionMaxReached = true;
         },
         [](auto& s) { return s.addTime(); },
         false,
         "{}",
         {}},
        {"fire toggles heating without publishing", none, [](auto& s) { return s.fire(); }, true, "{}", {b9(true)}},
        {"fire while heating", heating, [](auto& s) { return s.fire(); }, true, "{}", {b9(false)}},
        {"stealthFire",
         [](RigStatePatch& p) { p.brightness = 0; },
         [](auto& s) { return s.stealthFire(); },
         true,
         R"({"heating":true,"countdown":0,"sessionExtend":0,"sessionMaxReached":false,"maxExtensions":9,"tempOffset":0})",
         {b9(true, 0, 0, 1, 100)}},
        {"nudgeTemp +1 at +45 sends +50",
         [](RigStatePatch& p) {
             heatingDefaults(p);
             p.tempOffset = 45;
         },
         [](auto& s) { return s.nudgeTemp(+1); },
         true,
         R"({"tempOffset":50})",
         {b9(true, 0, 50)}},
        {"nudgeTemp -1 at 0 sends -5",
         heating,
         [](auto& s) { return s.nudgeTemp(-1); },
         true,
         R"({"tempOffset":-5})",
         {b9(true, 0, -5)}},
        {"nudgeTemp +1 at +50 is refused",
         [](RigStatePatch& p) {
             heatingDefaults(p);
             p.tempOffset = 50;
         },
         [](auto& s) { return s.nudgeTemp(+1); },
         false,
         "{}",
         {}},
        {"nudgeTemp while not heating is refused", none, [](auto& s) { return s.nudgeTemp(+1); }, false, "{}", {}},
        {"nudgeTemp in hold is refused",
         [](RigStatePatch& p) {
             heatingDefaults(p);
             p.holdActive = true;
         },
         [](auto& s) { return s.nudgeTemp(+1); },
         false,
         "{}",
         {}},
        {"nudgeTemp on older firmware is refused",
         [](RigStatePatch& p) {
             heatingDefaults(p);
             p.linkFirmware = kOldFirmware;
         },
         [](auto& s) { return s.nudgeTemp(+1); },
         false,
         "{}",
         {}},
        {"setHaptic",
         none,
         [](auto& s) { return s.setHaptic(false); },
         true,
         R"({"haptic":false})",
         {hex("b9 14 00 01 00 01 1a 01 0f 0f 00 00 00 64 00 00 00 00 00 b9")}},
        {"setBrightness",
         none,
         [](auto& s) { return s.setBrightness(30); },
         true,
         R"({"brightness":30})",
         {b9(false, 0, 0, 1, 30)}},
        {"setLightMode",
         none,
         [](auto& s) { return s.setLightMode(7); },
         true,
         R"({"lightMode":7})",
         {hex("b9 14 00 01 00 01 07 01 0f 0f 00 aa 00 64 00 00 00 00 00 b9")}},
        {"setAutoShutOff keeps the session running",
         heating,
         [](auto& s) { return s.setAutoShutOff(30); },
         true,
         R"({"autoShutOff":30})",
         {hex("b9 14 00 01 00 01 1a 01 1e 0f aa aa 00 64 00 00 00 00 00 b9")}},
        {"setRigUnit C",
         none,
         [](auto& s) { return s.setRigUnit(QStringLiteral("C")); },
         true,
         R"({"rigUnit":"C"})",
         {hex("b9 14 00 01 00 01 1a 01 0f 0c 00 aa 00 64 00 00 00 00 00 b9")}},
        {"setRigUnit C on older firmware",
         [](RigStatePatch& p) { p.linkFirmware = kOldFirmware; },
         [](auto& s) { return s.setRigUnit(QStringLiteral("C")); },
         false,
         "{}",
         {}},
        {"startClean", none, [](auto& s) { return s.startClean(); }, true, "{}", {hex("c6 04 aa c6")}},
        {"stopClean", none, [](auto& s) { return s.stopClean(); }, true, "{}", {hex("c6 04 00 c6")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store = KeyValueStore();
        service = std::make_unique<BluetoothService>(clock, store, transport);
        service->setStateCallback([this](const RigStatePatch& patch) { published.push_back(patch); });
        linkedRig();
        RigStatePatch before;
        c.before(before);
        setState(before);
        published.clear();
        auto result = start(c.op(*service));
        clock.advance(1000);
        EXPECT_EQ(*result, c.result);
        EXPECT_EQ(toJson(publishedTogether()), QJsonDocument::fromJson(c.published).object())
            << QJsonDocument(toJson(publishedTogether())).toJson(QJsonDocument::Compact).toStdString();
        EXPECT_EQ(transport.writtenFrames(), c.frames);
    }
}
