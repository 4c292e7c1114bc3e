// The page's test fixtures stand in for host answers (ui/src/test/vocabularyFixture.ts,
// fakeHost.ts): the host must answer exactly what they say.
#include "bridge/CommandRegistry.h"
#include "page/ProfileCommands.h"
#include "page/RigControlsCommands.h"
#include "profiles/HoldDurations.h"
#include "rig/ControlScreenModel.h"
#include "rig/FakeBleTransport.h"
#include "rig/RigController.h"
#include "rig/RigControls.h"
#include "rig/RigFacade.h"
#include "runtime/KeyValueStore.h"
#include "runtime/VirtualScheduler.h"
#include "support/TaskProbe.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include "support/Fixtures.h"

using namespace vorpin;

namespace {

// Reads the named JSON file shared with the page's own tests.
QJsonObject fixture(const char* name) {
    return vorpin::test::readJsonFixture(name);
}

// Members are built in the order they are declared, and each takes earlier ones by reference
// (holdDurations needs store and clock, controller needs clock, store and transport), so this
// order must hold.
struct Host {
    VirtualScheduler clock;
    KeyValueStore store;
    profiles::HoldDurations holdDurations{store, clock};
    test::FakeBleTransport transport{clock};
    rig::RigController controller{clock, store, transport};
    rig::RigFacade facade{controller};
    rig::RigControls controls{facade, store, clock};
    rig::ControlScreenModel screen{facade, controls, holdDurations};
    CommandRegistry registry;

    Host() {
        page::registerProfileCommands(registry, holdDurations);
        page::registerControlScreenCommands(registry, screen);
    }
    // Calls the command with no arguments. On failure it returns an undefined value, so the
    // comparison fails along with the EXPECT.
    QJsonValue answer(const QString& command) {
        TaskProbe<CommandResult> call(registry.invoke(command, {}));
        EXPECT_TRUE(call.done() && call.value().isOk()) << command.toStdString();
        return call.done() && call.value().isOk() ? call.value().value() : QJsonValue();
    }
};

TEST(PageFixtures, EqualWhatTheHostAnswers) {
    Host host;
    const QJsonObject answers = fixture("page-answers.json");
    // Each answer must equal that command's entry in page-answers.json.
    for (const QString& command : {QStringLiteral("profile_vocabulary"), QStringLiteral("rig_models")})
        EXPECT_EQ(host.answer(command), answers.value(command)) << command.toStdString();
    // fakeHost answers rig_screen_state with this case: the screen before any rig.
    const QJsonObject before = fixture("control-screen.json").value(QStringLiteral("cases")).toArray()[0].toObject();
    EXPECT_EQ(host.answer(QStringLiteral("rig_screen_state")), before.value(QStringLiteral("screen")));
}

} // namespace
