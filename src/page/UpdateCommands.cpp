/*
 * Turns the update service's dialog state into the page's JSON, and registers the update_state,
 * update_install and update_dismiss commands together with the "update:state" event.
 * updateStateJson is used by both the observer and update_state, so the event and the query always
 * share one shape. Installing is asynchronous and answers only after the service's install
 * finishes.
 */
#include "page/UpdateCommands.h"

#include "bridge/CommandRegistry.h"
#include "update/UpdateService.h"

namespace vorpin::page {

using update::UpdateDialogState;
using update::UpdateService;

QJsonObject updateStateJson(const UpdateDialogState& state) {
    // Without an offer the "offer" field is JSON null. When there is an offer it is an object
    // whose "available" is always true.
    QJsonValue offer = QJsonValue::Null;
    if (state.offer)
        offer = QJsonObject{
            {QStringLiteral("available"), true},
            {QStringLiteral("versionName"), state.offer->versionName},
            {QStringLiteral("changelog"), state.offer->changelog},
            {QStringLiteral("apkUrl"), state.offer->apkUrl},
            {QStringLiteral("manual"), state.offer->manual},
            {QStringLiteral("note"), state.offer->note},
        };
    // "closable" is always the opposite of "downloading", so the dialog cannot be closed while a
    // download is running.
    return QJsonObject{
        {QStringLiteral("offer"), offer},
        {QStringLiteral("downloading"), state.downloading},
        {QStringLiteral("percent"), state.percent},
        {QStringLiteral("closable"), !state.downloading},
    };
}

void registerUpdateCommands(CommandRegistry& registry, UpdateService& updates, EventSink events) {
    // The sink is moved into the observer, so this registration owns it from here on.
    updates.addObserver([events = std::move(events)](const UpdateDialogState& state) {
        events(QStringLiteral("update:state"), updateStateJson(state));
    });
    registry.addSync(QStringLiteral("update_state"), {},
                     [&updates](const QJsonObject&) { return CommandResult::ok(updateStateJson(updates.state())); });
    registry.add(QStringLiteral("update_install"), {}, [&updates](const QJsonObject&) -> QCoro::Task<CommandResult> {
        // The command's answer waits on the install: a successful Status gives ok(null), and a
        // failed one gives a failure carrying its error text.
        const Status installed = co_await updates.install();
        co_return installed ? CommandResult::ok(QJsonValue::Null) : CommandResult::fail(installed.error());
    });
    registry.addSync(QStringLiteral("update_dismiss"), {}, [&updates](const QJsonObject&) {
        updates.dismiss();
        return CommandResult::ok(QJsonValue::Null);
    });
}

} // namespace vorpin::page
