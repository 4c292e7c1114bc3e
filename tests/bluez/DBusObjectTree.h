#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QHash>
#include <QMap>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace vorpin::bluez {

using InterfaceMap = QMap<QString, QVariantMap>;
using ManagedObjects = QMap<QDBusObjectPath, InterfaceMap>;

// Every object of one service under "/", answered by hand so that each property goes out with
// exactly the D-Bus type it was stored with (QtBluetooth reads a wrong type as empty). Speaks
// the standard ObjectManager and Properties interfaces and sends their signals; other methods
// go to the handlers registered with onCall().
class DBusObjectTree final : public QDBusVirtualObject {
public:
    // Gets the call; answers it at once or later with reply() / fail().
    using Handler = std::function<void(const QDBusMessage& call)>;

    explicit DBusObjectTree(QDBusConnection connection);
    bool registerAt(const QString& service);

    void add(const QString& path, const QString& interface, const QVariantMap& properties);
    // Removes the object and everything below it.
    void remove(const QString& path);
    bool contains(const QString& path) const { return objects_.contains(path); }
    QVariant property(const QString& path, const QString& interface, const QString& name) const;
    // Sends PropertiesChanged when the value changed, or always with `always` (a notification
    // repeats the same bytes as often as the device sends them).
    void set(const QString& path, const QString& interface, const QString& name, const QVariant& value,
             bool always = false);
    // Calls whose arguments do not have `signature` are refused with InvalidArgs.
    void onCall(const QString& interface, const QString& member, const QString& signature, Handler handler);

    void reply(const QDBusMessage& call, const QVariantList& values = {}) const;
    void fail(const QDBusMessage& call, const QString& errorName, const QString& text) const;

    // QDBusVirtualObject
    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    void emitSignal(const QString& path, const QString& interface, const QString& member,
                    const QVariantList& arguments) const;
    bool handleStandard(const QDBusMessage& message);

    QDBusConnection connection_;
    QMap<QString, InterfaceMap> objects_;
    struct Method {
        QString signature;
        Handler handler;
    };
    QHash<QString, Method> methods_; // by "interface.member"
};

} // namespace vorpin::bluez

Q_DECLARE_METATYPE(vorpin::bluez::InterfaceMap)
Q_DECLARE_METATYPE(vorpin::bluez::ManagedObjects)
