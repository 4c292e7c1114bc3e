/*
 * Encodes and decodes Phoenix channel frames, in object form or the five-element array form, and
 * reads a phx_reply's status and response. Refs are kept as text, empty standing for absent, and
 * go out as null when empty.
 */
#include "social/PhoenixFrame.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace vorpin::social {
namespace {

// Refs are text on the wire; a number is read as its digits, anything else as absent.
QString refText(const QJsonValue& value) {
    if (value.isString())
        return value.toString();
    // A whole number such as 7 becomes "7".
    if (value.isDouble())
        return QString::number(value.toInteger());
    return {};
}

QJsonValue refJson(const QString& ref) {
    // Mirrors refText, which reads a null ref back as empty.
    return ref.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(ref);
}

std::optional<PhoenixFrame> frameOf(const QJsonValue& topic, const QJsonValue& event, const QJsonValue& payload,
                                    const QJsonValue& ref, const QJsonValue& joinRef) {
    // A missing or null payload reads as an empty object; any other non-object payload rejects the
    // frame.
    if (!topic.isString() || !event.isString() || !(payload.isObject() || payload.isUndefined() || payload.isNull()))
        return std::nullopt;
    return PhoenixFrame{topic.toString(), event.toString(), payload.toObject(), refText(ref), refText(joinRef)};
}

} // namespace

QByteArray PhoenixFrame::toJson() const {
    const QJsonObject json{{QStringLiteral("topic"), topic},
                           {QStringLiteral("event"), event},
                           {QStringLiteral("payload"), payload},
                           {QStringLiteral("ref"), refJson(ref)},
                           {QStringLiteral("join_ref"), refJson(joinRef)}};
    return QJsonDocument(json).toJson(QJsonDocument::Compact);
}

std::optional<PhoenixFrame> parsePhoenixFrame(const QByteArray& text) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    // Array order is join_ref, ref, topic, event, payload.
    if (document.isArray()) {
        const QJsonArray a = document.array();
        if (a.size() != 5)
            return std::nullopt;
        return frameOf(a.at(2), a.at(3), a.at(4), a.at(1), a.at(0));
    }
    // A frame missing topic or event fails in frameOf, since absent values are not strings.
    const QJsonObject o = document.object();
    return frameOf(o.value(QLatin1String("topic")), o.value(QLatin1String("event")), o.value(QLatin1String("payload")),
                   o.value(QLatin1String("ref")), o.value(QLatin1String("join_ref")));
}

std::optional<PhoenixReply> replyOf(const PhoenixFrame& frame) {
    if (frame.event != QLatin1String("phx_reply"))
        return std::nullopt;
    const QJsonValue status = frame.payload.value(QLatin1String("status"));
    if (!status.isString())
        return std::nullopt;
    // A reply needs a string status; a missing or non-object response becomes an empty object.
    return PhoenixReply{status.toString(), frame.payload.value(QLatin1String("response")).toObject()};
}

} // namespace vorpin::social
