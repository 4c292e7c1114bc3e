/*
 * Keeps an in-memory map from object path to interface to properties, and serves it as one virtual
 * D-Bus object at "/" covering every subpath. add, remove and set change the map and emit
 * InterfacesAdded, InterfacesRemoved and PropertiesChanged from it. handleMessage answers
 * GetManagedObjects and Properties Get/GetAll straight from the map. Other calls go to handlers
 * keyed by "interface.member", but only after the target object is shown to have that interface
 * and the signature matches exactly. Handlers answer through reply() or fail(), either at once or
 * later.
 */
#include "DBusObjectTree.h"

#include <QDBusMetaType>
#include <QDBusVariant>

namespace vorpin::bluez {
namespace {

const QString OBJECT_MANAGER = QStringLiteral("org.freedesktop.DBus.ObjectManager");
const QString PROPERTIES = QStringLiteral("org.freedesktop.DBus.Properties");
const QString INVALID_ARGS = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");

bool isBelow(const QString& path, const QString& root) {
    // The appended '/' keeps a sibling such as "/a/bc" from counting as below "/a/b".
    return path == root || path.startsWith(root + u'/');
}

} // namespace

DBusObjectTree::DBusObjectTree(QDBusConnection connection) : connection_(std::move(connection)) {
    // Registering the meta types lets these maps marshal as a{sa{sv}} and a{oa{sa{sv}}}.
    qDBusRegisterMetaType<InterfaceMap>();
    qDBusRegisterMetaType<ManagedObjects>();
}

bool DBusObjectTree::registerAt(const QString& service) {
    // The service name is claimed only after the virtual object registers; because of the &&, a
    // failed registration leaves the name unclaimed.
    return connection_.registerVirtualObject(QStringLiteral("/"), this, QDBusConnection::SubPath) &&
           connection_.registerService(service);
}

void DBusObjectTree::add(const QString& path, const QString& interface, const QVariantMap& properties) {
    // An existing interface's properties are replaced wholesale, and InterfacesAdded is sent
    // again.
    objects_[path][interface] = properties;
    emitSignal(
        QStringLiteral("/"), OBJECT_MANAGER, QStringLiteral("InterfacesAdded"),
        {QVariant::fromValue(QDBusObjectPath(path)), QVariant::fromValue(InterfaceMap{{interface, properties}})});
}

void DBusObjectTree::remove(const QString& root) {
    QStringList gone;
    for (auto it = objects_.cbegin(); it != objects_.cend(); ++it)
        if (isBelow(it.key(), root))
            gone << it.key();
    // With descending order, a child sorts before its parent, because it shares the parent's
    // prefix and is longer; for example, ".../dev_a/service000a" comes before ".../dev_a".
    std::sort(gone.begin(), gone.end(), std::greater<>()); // children first, as BlueZ does
    for (const QString& path : gone) {
        const QStringList interfaces = objects_.take(path).keys();
        emitSignal(QStringLiteral("/"), OBJECT_MANAGER, QStringLiteral("InterfacesRemoved"),
                   {QVariant::fromValue(QDBusObjectPath(path)), interfaces});
    }
}

QVariant DBusObjectTree::property(const QString& path, const QString& interface, const QString& name) const {
    // A missing path, interface or name yields an invalid QVariant.
    return objects_.value(path).value(interface).value(name);
}

void DBusObjectTree::set(const QString& path, const QString& interface, const QString& name, const QVariant& value,
                         bool always) {
    const auto object = objects_.find(path);
    // Setting on a missing object or interface is silently ignored, but an unknown property name
    // is created on an existing interface.
    if (object == objects_.end() || !object->contains(interface))
        return;
    QVariant& stored = (*object)[interface][name];
    if (stored == value && !always)
        return;
    stored = value;
    emitSignal(path, PROPERTIES, QStringLiteral("PropertiesChanged"),
               {interface, QVariantMap{{name, value}}, QStringList{}});
}

void DBusObjectTree::onCall(const QString& interface, const QString& member, const QString& signature,
                            Handler handler) {
    // There is one handler per "interface.member" for all paths; registering the same pair again
    // replaces the earlier handler.
    methods_.insert(interface + u'.' + member, Method{signature, std::move(handler)});
}

void DBusObjectTree::reply(const QDBusMessage& call, const QVariantList& values) const {
    connection_.send(call.createReply(values));
}

void DBusObjectTree::fail(const QDBusMessage& call, const QString& errorName, const QString& text) const {
    connection_.send(call.createErrorReply(errorName, text));
}

void DBusObjectTree::emitSignal(const QString& path, const QString& interface, const QString& member,
                                const QVariantList& arguments) const {
    QDBusMessage signal = QDBusMessage::createSignal(path, interface, member);
    signal.setArguments(arguments);
    connection_.send(signal);
}

QString DBusObjectTree::introspect(const QString& path) const {
    QString xml;
    // Only interface names are listed, with no members; the ObjectManager and Properties
    // interfaces are not listed.
    for (const QString& interface : objects_.value(path).keys())
        xml += QStringLiteral("<interface name=\"%1\"/>").arg(interface);
    return xml;
}

bool DBusObjectTree::handleMessage(const QDBusMessage& message, const QDBusConnection&) {
    // Anything other than a method call is left to Qt by returning false.
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    if (handleStandard(message))
        return true;
    const auto method = methods_.constFind(message.interface() + u'.' + message.member());
    // A registered method is still refused when the object at the call's path lacks that
    // interface.
    if (method == methods_.constEnd() || !objects_.value(message.path()).contains(message.interface())) {
        fail(message, QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
             QStringLiteral("No method %1.%2 on %3").arg(message.interface(), message.member(), message.path()));
        return true;
    }
    // Signatures are compared exactly; for example, WriteValue must arrive as "aya{sv}".
    if (message.signature() != method->signature) {
        fail(message, INVALID_ARGS, QStringLiteral("Expected arguments (%1)").arg(method->signature));
        return true;
    }
    method->handler(message);
    return true;
}

bool DBusObjectTree::handleStandard(const QDBusMessage& message) {
    const QString& member = message.member();
    const QVariantList args = message.arguments();
    if (message.interface() == OBJECT_MANAGER && member == QLatin1String("GetManagedObjects")) {
        ManagedObjects all;
        for (auto it = objects_.cbegin(); it != objects_.cend(); ++it)
            all.insert(QDBusObjectPath(it.key()), it.value());
        reply(message, {QVariant::fromValue(all)});
        return true;
    }
    if (message.interface() != PROPERTIES)
        return false;
    // Get, GetAll and Set all begin with an interface name. Set passes this check and ends in the
    // read-only refusal below.
    if (!message.signature().startsWith(u's')) {
        fail(message, INVALID_ARGS, QStringLiteral("Expected an interface name"));
        return true;
    }
    const QString interface = args.value(0).toString();
    const auto object = objects_.constFind(message.path());
    if (object == objects_.constEnd() || !object->contains(interface)) {
        fail(message, INVALID_ARGS, QStringLiteral("No interface %1 on %2").arg(interface, message.path()));
        return true;
    }
    const QVariantMap& properties = object->value(interface);
    if (member == QLatin1String("GetAll")) {
        reply(message, {QVariant::fromValue(properties)});
    } else if (member == QLatin1String("Get")) {
        const QString name = args.value(1).toString();
        if (properties.contains(name))
            reply(message, {QVariant::fromValue(QDBusVariant(properties.value(name)))});
        else
            fail(message, INVALID_ARGS, QStringLiteral("No such property '%1'").arg(name));
    } else {
        fail(message, QStringLiteral("org.bluez.Error.NotSupported"), QStringLiteral("Read-only properties"));
    }
    return true;
}

} // namespace vorpin::bluez
