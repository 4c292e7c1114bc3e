/*
 * Registers the Remote access section's page commands, each a thin call into one
 * RemoteAccessModel, and publishes the section's view on every change. Every command goes through
 * add, which binds the model by reference and hands it to the handler with the arguments, so the
 * model has to outlive the registry. Setters and choices answer true at once; open, makeKey,
 * confirmDelete and refresh return tasks that are spawned in the background, so their outcome
 * reaches the page only through the "remote:view" event. copy is the one action whose command can
 * fail after its arguments pass.
 */
#include "page/RemoteCommands.h"

#include "automation/RemoteAccessModel.h"
#include "bridge/CommandRegistry.h"
#include "page/PageActions.h"
#include "runtime/Spawn.h"

namespace vorpin::page {
namespace {

using automation::RemoteAccessModel;
using SectionHandler = std::function<CommandResult(RemoteAccessModel& section, const QJsonObject& args)>;

// The registered spec refuses a longer id before the handler runs.
constexpr qsizetype ID_MAX_CHARS = 64; // key ids are UUIDs

// A text argument that must be one of these words.
ArgSpec oneOf(const QString& name, std::initializer_list<const char*> words) {
    // The predicate captures the allowed list by value, so it lives as long as the spec.
    QStringList allowed;
    for (const char* word : words)
        allowed << QString::fromLatin1(word);
    // For {"read", "settings", "fire"} this gives "one of read, settings, fire", handed to only()
    // with the predicate.
    const QString what = QStringLiteral("one of ") + allowed.join(QStringLiteral(", "));
    return arg(name, ArgType::String)
        .only([allowed](const QJsonValue& v) { return allowed.contains(v.toString()); }, what);
}

void add(CommandRegistry& registry, RemoteAccessModel& section, const char* name, QList<ArgSpec> args,
         SectionHandler handler) {
    // The model is captured by reference; each handler gets it together with the command's
    // arguments.
    registry.addSync(QString::fromLatin1(name), std::move(args),
                     [&section, handler = std::move(handler)](const QJsonObject& a) { return handler(section, a); });
}

// Started in the background: the command answers at once.
CommandResult started(QCoro::Task<> task, const char* name) {
    // The task is started under the command's name; the true that follows only says it started,
    // not that it succeeded.
    spawn(std::move(task), QString::fromLatin1(name));
    return CommandResult::ok(true);
}

CommandResult doneOr(bool accepted, const char* refusal) {
    // A false from the model turns into a failed command carrying the refusal text.
    return accepted ? CommandResult::ok(true) : CommandResult::fail(QString::fromLatin1(refusal));
}

} // namespace

void registerRemoteCommands(CommandRegistry& registry, RemoteAccessModel& section, EventSink events) {
    // One Boolean "value" spec shared by the three switch commands.
    const ArgSpec flag = arg(VALUE, ArgType::Boolean);
    add(registry, section, "remote_view_state", {},
        [](RemoteAccessModel& s, const QJsonObject&) { return CommandResult::ok(s.toJson()); });
    add(registry, section, "remote_open", {},
        [](RemoteAccessModel& s, const QJsonObject&) { return started(s.open(), "remote_open"); });
    add(registry, section, "remote_close", {}, [](RemoteAccessModel& s, const QJsonObject&) {
        s.close();
        return CommandResult::ok(true);
    });
    add(registry, section, "remote_set_ack", {flag}, [](RemoteAccessModel& s, const QJsonObject& a) {
        s.setAcknowledged(a.value(VALUE).toBool());
        return CommandResult::ok(true);
    });
    add(registry, section, "remote_set_local", {flag}, [](RemoteAccessModel& s, const QJsonObject& a) {
        s.setLocalEnabled(a.value(VALUE).toBool());
        return CommandResult::ok(true);
    });
    add(registry, section, "remote_set_cloud", {flag}, [](RemoteAccessModel& s, const QJsonObject& a) {
        s.setCloudEnabled(a.value(VALUE).toBool());
        return CommandResult::ok(true);
    });
    add(registry, section, "remote_key_name",
        {arg(QStringLiteral("text"), ArgType::String).atMost(RemoteAccessModel::NAME_MAX_LENGTH)},
        [](RemoteAccessModel& s, const QJsonObject& a) {
            s.setKeyName(a.value(QStringLiteral("text")).toString());
            return CommandResult::ok(true);
        });
    add(registry, section, "remote_key_scope", {oneOf(QStringLiteral("scope"), {"read", "settings", "fire"})},
        [](RemoteAccessModel& s, const QJsonObject& a) {
            s.setScope(a.value(QStringLiteral("scope")).toString());
            return CommandResult::ok(true);
        });
    add(registry, section, "remote_make_key", {},
        [](RemoteAccessModel& s, const QJsonObject&) { return started(s.makeKey(), "remote_make_key"); });
    add(registry, section, "remote_ask_delete", {arg(QStringLiteral("id"), ArgType::String).atMost(ID_MAX_CHARS)},
        [](RemoteAccessModel& s, const QJsonObject& a) {
            s.askDelete(a.value(QStringLiteral("id")).toString());
            return CommandResult::ok(true);
        });
    add(registry, section, "remote_keep", {}, [](RemoteAccessModel& s, const QJsonObject&) {
        s.keep();
        return CommandResult::ok(true);
    });
    add(registry, section, "remote_confirm_delete", {},
        [](RemoteAccessModel& s, const QJsonObject&) { return started(s.confirmDelete(), "remote_confirm_delete"); });
    add(registry, section, "remote_refresh", {},
        [](RemoteAccessModel& s, const QJsonObject&) { return started(s.refresh(), "remote_refresh"); });
    add(registry, section, "remote_copy", {oneOf(QStringLiteral("what"), {"token", "key", "address"})},
        [](RemoteAccessModel& s, const QJsonObject& a) {
            // copy reports whether there was anything to copy; false fails the command with the
            // text below.
            return doneOr(s.copy(a.value(QStringLiteral("what")).toString()), "remote_copy: nothing to copy now");
        });
    add(registry, section, "remote_new_key_done", {}, [](RemoteAccessModel& s, const QJsonObject&) {
        s.newKeyDone();
        return CommandResult::ok(true);
    });
    // Sends the whole view, the same toJson that remote_view_state answers, after every change of
    // the model.
    section.addChangeObserver(
        [&section, events = std::move(events)] { events(QStringLiteral("remote:view"), section.toJson()); });
}

} // namespace vorpin::page
