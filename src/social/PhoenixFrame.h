#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace vorpin::social {

// One Phoenix channel message as Realtime speaks it (serializer 1.0.0: a JSON object with
// topic, event, payload, ref and join_ref; refs are text, null when absent).
struct PhoenixFrame {
    QString topic;
    QString event;
    QJsonObject payload;
    QString ref;
    QString joinRef;

    QByteArray toJson() const;
};

// A frame the server sent, or none when the text is not one (not JSON, not an object, no text
// topic or event, a payload that is not an object). Array frames (serializer 2.0.0) are read too.
std::optional<PhoenixFrame> parsePhoenixFrame(const QByteArray& text);

// The reply to a push: "ok" or "error" with its response object.
struct PhoenixReply {
    QString status;
    QJsonObject response;
};
std::optional<PhoenixReply> replyOf(const PhoenixFrame& frame);

} // namespace vorpin::social
