/*
 * Holds the operations on the rig state record and its patches. A patch is a set of optional
 * fields that mirrors the record's fields. merge applies a patch to the record or folds one patch
 * into another, isEmpty and fullPatch test and build patches, and the toJson functions write them
 * out. Every field-wise operation walks forEachRigStateField, so each one covers the same fields.
 * toJsonText writes the same content as toJson(RigStatePatch) as compact text, using the
 * hand-built writer JsonText in forEachRigStateField order.
 */
#include "rig/RigState.h"

#include <QJsonArray>

#include <charconv>
#include <string>

namespace vorpin::rig {

// A default-constructed record, giving the values before any report or command.
const RigState initialState{};

namespace {

QJsonValue jsonValue(bool value) {
    return value;
}
QJsonValue jsonValue(int value) {
    return value;
}
QJsonValue jsonValue(const QString& value) {
    return value;
}
QJsonValue jsonValue(const RigStats& value) {
    return toJson(value);
}
QJsonValue jsonValue(const Curve& value) {
    return toJson(value);
}
QJsonValue jsonValue(const ProfileValues& value) {
    return toJson(value);
}
QJsonValue jsonValue(const ProfileCurves& value) {
    return toJson(value);
}

template <class T> QJsonValue jsonValue(const Nullable<T>& value) {
    // An empty Nullable becomes JSON null, which is different from the key being absent.
    return value ? jsonValue(*value) : QJsonValue(QJsonValue::Null);
}

template <class Map, class Convert> QJsonObject byProfile(const Map& map, Convert convert) {
    QJsonObject object;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        object.insert(QString::number(it.key()), convert(it.value()));
    return object;
}

// Compact JSON text with the escaping rules of QJsonDocument.
class JsonText {
public:
    JsonText() { out_.reserve(512); }
    // Copies the text, so the writer can still be used afterwards.
    QByteArray take() const { return QByteArray(out_.data(), static_cast<qsizetype>(out_.size())); }

    void raw(char c) { out_ += c; }

    void key(const char* name) {
        out_ += '"';
        out_ += name;
        out_ += "\":";
    }
    void value(bool v) { out_ += v ? "true" : "false"; }
    void value(int v) {
        char digits[16];
        // 16 chars is more than enough: the longest int, -2147483648, takes 11.
        const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
        out_.append(digits, end);
    }
    void value(const QString& text) {
        out_ += '"';
        // Escapes the UTF-8 bytes one at a time. Multi-byte sequences pass through whole because
        // each of their bytes is 0x80 or above.
        for (char c : text.toUtf8())
            escaped(c);
        out_ += '"';
    }
    template <class T> void value(const Nullable<T>& v) {
        if (v)
            value(*v);
        else
            out_ += "null";
    }
    void value(const RigStats& stats) {
        char separator = '{';
#define VORPIN_STAT_TO_TEXT(name)                                                                                      \
    out_ += std::exchange(separator, ',');                                                                             \
    key(#name);                                                                                                        \
    value(stats.name);
        VORPIN_RIG_STATS_FIELDS(VORPIN_STAT_TO_TEXT)
#undef VORPIN_STAT_TO_TEXT
        out_ += '}';
    }
    void value(const CurvePoint& point) {
        out_ += '{';
        key("tempF");
        value(point.tempF);
        out_ += ',';
        key("timeSecs");
        value(point.timeSecs);
        out_ += '}';
    }
    void value(const Curve& curve) {
        out_ += '[';
        for (qsizetype i = 0; i < curve.size(); ++i) {
            if (i)
                out_ += ',';
            value(curve[i]);
        }
        out_ += ']';
    }
    template <class T> void value(const QMap<int, T>& byProfile) {
        out_ += '{';
        for (auto it = byProfile.constBegin(); it != byProfile.constEnd(); ++it) {
            if (it != byProfile.constBegin())
                out_ += ',';
            out_ += '"';
            // The integer key is written between quotes, because JSON object keys must be strings.
            value(it.key());
            out_ += "\":";
            value(it.value());
        }
        out_ += '}';
    }

private:
    void escaped(char c) {
        static constexpr char HEX[] = "0123456789abcdef";
        switch (c) {
        case '"':
            out_ += "\\\"";
            return;
        case '\\':
            out_ += "\\\\";
            return;
        case '\b':
            out_ += "\\b";
            return;
        case '\f':
            out_ += "\\f";
            return;
        case '\n':
            out_ += "\\n";
            return;
        case '\r':
            out_ += "\\r";
            return;
        case '\t':
            out_ += "\\t";
            return;
        default:
            break;
        }
        // The cast to unsigned is needed because char may be signed, and UTF-8 bytes of 0x80 and
        // above would then test below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20) {
            out_ += c;
            return;
        }
        out_ += "\\u00";
        out_ += HEX[byte >> 4];
        out_ += HEX[byte & 0xF];
    }

    std::string out_; // appends to QByteArray are several times slower in Qt 6.4
};

} // namespace

void merge(RigState& state, const RigStatePatch& patch) {
    // Only fields set in the patch are copied; absent fields leave the record alone. A set field
    // whose value is a null Nullable does clear the record's field.
    forEachRigStateField([&](const char*, auto stateField, auto patchField) {
        if (const auto& value = patch.*patchField)
            state.*stateField = *value;
    });
}

void merge(RigStatePatch& into, const RigStatePatch& from) {
    // Fields set in from override into; fields absent in from leave into unchanged. Folding
    // patches in order therefore keeps the latest value of each field.
    forEachRigStateField([&](const char*, auto, auto patchField) {
        if (from.*patchField)
            into.*patchField = from.*patchField;
    });
}

bool isEmpty(const RigStatePatch& patch) {
    bool empty = true;
    // All fields are visited even after a set one is found. The result stays correct; the walk
    // just does not stop early.
    forEachRigStateField([&](const char*, auto, auto patchField) { empty = empty && !(patch.*patchField); });
    return empty;
}

RigStatePatch fullPatch(const RigState& state) {
    RigStatePatch patch;
    // Every field is set, so merging this patch makes another record equal to state in every field
    // listed.
    forEachRigStateField([&](const char*, auto stateField, auto patchField) { patch.*patchField = state.*stateField; });
    return patch;
}

QJsonObject toJson(const RigStatePatch& patch) {
    QJsonObject object;
    forEachRigStateField([&](const char* name, auto, auto patchField) {
        if (const auto& value = patch.*patchField)
            object.insert(QLatin1StringView(name), jsonValue(*value));
    });
    return object;
}

QByteArray toJsonText(const RigStatePatch& patch) {
    JsonText text;
    char separator = '{';
    forEachRigStateField([&](const char* name, auto, auto patchField) {
        if (const auto& value = patch.*patchField) {
            text.raw(std::exchange(separator, ','));
            text.key(name);
            text.value(*value);
        }
    });
    // If no field was set, nothing was written, not even the opening brace, so "{}" is returned
    // directly.
    if (separator == '{')
        return QByteArrayLiteral("{}");
    text.raw('}');
    return text.take();
}

QJsonObject toJson(const RigStats& stats) {
    QJsonObject object;
#define VORPIN_STAT_TO_JSON(name) object.insert(QLatin1StringView(#name), stats.name);
    VORPIN_RIG_STATS_FIELDS(VORPIN_STAT_TO_JSON)
#undef VORPIN_STAT_TO_JSON
    return object;
}

QJsonArray toJson(const Curve& curve) {
    QJsonArray points;
    for (const CurvePoint& point : curve)
        points.append(
            QJsonObject{{QStringLiteral("tempF"), point.tempF}, {QStringLiteral("timeSecs"), point.timeSecs}});
    return points;
}

QJsonObject toJson(const ProfileValues& values) {
    // Each profile's int becomes a JSON number under its profile key.
    return byProfile(values, [](int value) { return QJsonValue(value); });
}

QJsonObject toJson(const ProfileCurves& curves) {
    return byProfile(curves, [](const Curve& curve) { return toJson(curve); });
}

} // namespace vorpin::rig
