// A stand-in for BlueZ on the D-Bus system bus (DBUS_SYSTEM_BUS_ADDRESS), with simulated rigs
// in range, so that the application's QtBluetooth path runs end to end without a radio.
// scripts/bluez-double.sh starts it on a private bus; docs/testing.md has the controls.
#include "BluezDouble.h"
#include "rig/RigGatt.h"
#include "runtime/RealScheduler.h"
#include "sim/SimulatedBluetooth.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QTextStream>

#include <csignal>

using namespace vorpin;

namespace {

// "TYPE,ADDRESS,NAME[,FIRMWARE]": a rig of that model under that address and advertised name.
std::shared_ptr<sim::SimPeripheral> rigFrom(const QString& spec, Scheduler& scheduler, QString* error) {
    // Splitting on commas means a NAME cannot hold a comma. A fourth field is taken as FIRMWARE,
    // and any field after it is ignored. Fewer than three fields, or a type other than the two
    // models, fails before anything is built.
    const QStringList parts = spec.split(u',');
    if (parts.size() < 3 || (parts[0] != rig::SWITCH2 && parts[0] != rig::SWITCH_GO)) {
        *error = QStringLiteral("bad --rig %1: expected switch2|switchgo,ADDRESS,NAME[,FIRMWARE]").arg(spec);
        return nullptr;
    }
    const QString& type = parts[0];
    // Without a FIRMWARE field, the firmware depends on the model: switch2 gets NEW_FIRMWARE and
    // switchgo gets OLD_FIRMWARE.
    const QString firmware = parts.value(3, type == rig::SWITCH2 ? sim::SimulatedBluetooth::NEW_FIRMWARE
                                                                 : sim::SimulatedBluetooth::OLD_FIRMWARE);
    // The serial is built from the address. For example, "C0:11:22:33:44:55" loses its colons to
    // give "C01122334455". Its last six characters, "334455", then give "SW2DBL334455" for a
    // switch2.
    const QString serial = QStringLiteral("%1DBL%2")
                               .arg(type == rig::SWITCH2 ? "SW2" : "SWG")
                               .arg(QString(parts[1]).remove(u':').right(6));
    auto rig = std::make_unique<sim::SimRig>(scheduler, sim::SimRig::Identity{type, parts[2], serial, firmware});
    // The address is upper-cased before the peripheral sees it. The final argument is -55 for
    // switch2 and -68 for switchgo.
    return std::make_shared<sim::SimPeripheral>(scheduler, parts[1].toUpper(), std::move(rig),
                                                type == rig::SWITCH2 ? -55 : -68);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // SIGTERM ends the event loop. app.exec then returns and main unwinds normally, instead of the
    // process being killed mid-loop.
    std::signal(SIGTERM, [](int) { QCoreApplication::quit(); });
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("BlueZ double with simulated rigs"));
    parser.addHelpOption();
    const QCommandLineOption rigOption(
        QStringLiteral("rig"),
        QStringLiteral("A rig in range: switch2|switchgo,ADDRESS,NAME[,FIRMWARE]. Default: one of each."),
        QStringLiteral("spec"));
    parser.addOption(rigOption);
    parser.process(app);
    // --rig may be repeated, one rig each time. The two defaults apply only when none is given.
    QStringList specs = parser.values(rigOption);
    if (specs.isEmpty())
        specs = {QStringLiteral("switch2,C0:11:22:33:44:55,Switch 2"),
                 QStringLiteral("switchgo,C0:11:22:33:44:66,Switch Go")};

    RealScheduler scheduler;
    const QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        QTextStream(stderr) << "bluez-double: no system bus: " << bus.lastError().message() << '\n';
        return 1;
    }
    bluez::DBusObjectTree tree(bus);
    bluez::BluezDouble bluez(tree, scheduler);
    // Every rig is added before org.bluez is claimed, so the name appears with the full set in
    // place. The first bad spec exits with 2, kept apart from the bus failures' 1.
    for (const QString& spec : std::as_const(specs)) {
        QString error;
        auto rig = rigFrom(spec, scheduler, &error);
        if (!rig) {
            QTextStream(stderr) << "bluez-double: " << error << '\n';
            return 2;
        }
        bluez.add(std::move(rig));
    }
    if (!tree.registerAt(QStringLiteral("org.bluez"))) {
        QTextStream(stderr) << "bluez-double: cannot own org.bluez: " << bus.lastError().message() << '\n';
        return 1;
    }
    // The ready line is flushed at once, so a process reading stdout sees it before the event loop
    // starts.
    QTextStream(stdout) << "bluez-double: ready\n" << Qt::flush;
    return app.exec();
}
