#pragma once

#include "bridge/CommandRegistry.h"
#include "rig/RigFixture.h"

#include <QJsonDocument>

namespace vorpin::test {

// A rig fixture with a command registry: runs a page command to its end on the virtual clock
// and records the events the page would receive.
class PageCommandTest : public RigTest {
protected:
    EventSink sink() {
        return [this](const QString& name, const QJsonValue& payload) { events << std::pair(name, payload); };
    }
    CommandResult invoke(const char* name, const char* args = "{}") {
        auto result = start(registry.invoke(QString::fromLatin1(name), QJsonDocument::fromJson(args).object()));
        clock.advance(5000);
        return result->has_value() ? **result : CommandResult::fail(QStringLiteral("still running"));
    }
    QList<QJsonValue> payloadsOf(const char* name) const {
        QList<QJsonValue> found;
        for (const auto& [event, payload] : events)
            if (event == QLatin1String(name))
                found << payload;
        return found;
    }

    CommandRegistry registry;
    QList<std::pair<QString, QJsonValue>> events;
};

} // namespace vorpin::test
