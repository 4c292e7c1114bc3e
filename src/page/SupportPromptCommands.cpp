/*
 * Connects the support prompt to its inputs and publishes its state to the page. A settings
 * subscription reports changes of the stored answer, a rig state observer forwards connection and
 * heating, and the prompt's own open and session-end callbacks become page events. promptState
 * builds the single {open, donationUrl} shape that both the "support:state" event and the
 * support_state command return.
 */
#include "page/SupportPromptCommands.h"

#include "bridge/CommandRegistry.h"
#include "extras/SupportPrompt.h"
#include "rig/RigFacade.h"
#include "settings/AppSettings.h"

#include <QJsonObject>

namespace vorpin::page {
namespace {

QJsonObject promptState(const extras::SupportPrompt& prompt, const QString& donationUrl) {
    return {{QStringLiteral("open"), prompt.isOpen()}, {QStringLiteral("donationUrl"), donationUrl}};
}

} // namespace

void registerSupportPrompt(CommandRegistry& registry, extras::SupportPrompt& prompt, rig::RigFacade& rig,
                           settings::AppSettingsStore& settings, const QString& donationUrl, EventSink events) {
    // seen starts from the settings as they are at registration time, and the lambda is mutable so
    // each call can update that copy.
    settings.subscribeAppSettings([&prompt, seen = settings.readAppSettings().tamselShown](
                                      const settings::AppSettings& s, const QString&) mutable {
        // std::exchange stores the new tamselShown and returns the old one, so answerChanged runs
        // only when that flag actually changed and every other settings change is ignored.
        if (std::exchange(seen, s.tamselShown) != s.tamselShown)
            prompt.answerChanged();
    });
    rig.addStateObserver([&prompt, &rig](const rig::RigStatePatch& patch) {
        // Only patches whose connected or heating member tests true get through; the values passed
        // on are read from the rig's full current state, not from the patch.
        if (patch.connected || patch.heating)
            prompt.observeRig(rig.getState().connected, rig.getState().heating);
    });
    // The bool argument is ignored and the state is read again from the prompt, so the event
    // always matches what support_state would return; donationUrl is captured by value.
    prompt.onOpenChanged([&prompt, donationUrl, events](bool) {
        events(QStringLiteral("support:state"), promptState(prompt, donationUrl));
    });
    prompt.onSessionEnded([events] { events(QStringLiteral("support:session_end"), QJsonObject{}); });

    registry.addSync(QStringLiteral("support_state"), {}, [&prompt, donationUrl](const QJsonObject&) {
        return CommandResult::ok(promptState(prompt, donationUrl));
    });
    registry.addSync(QStringLiteral("support_answer"), {arg(QStringLiteral("answer"), ArgType::String)},
                     [&prompt](const QJsonObject& a) {
                         // When prompt.answer rejects the text, the command fails with the yes/no
                         // message; an accepted answer returns true.
                         if (!prompt.answer(a.value(QStringLiteral("answer")).toString()))
                             return CommandResult::fail(
                                 QStringLiteral("support_answer: argument \"answer\" must be \"yes\" or \"no\""));
                         return CommandResult::ok(true);
                     });
}

} // namespace vorpin::page
