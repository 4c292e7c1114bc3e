#pragma once

#include "social/BackendError.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <functional>

namespace vorpin::social {

class SupabaseClient;

// A value in a filter: text, a whole number, a number, true/false or null. Every value is
// percent-encoded on the way, so "+", ",", "(", ")" and non-ASCII text arrive as typed.
class QueryValue {
public:
    QueryValue(std::nullptr_t) : text_(QStringLiteral("null")) {}
    QueryValue(const QString& text) : text_(text) {}
    QueryValue(const char* text) : text_(QString::fromUtf8(text)) {}
    QueryValue(bool flag) : text_(flag ? QStringLiteral("true") : QStringLiteral("false")) {}
    QueryValue(int number) : text_(QString::number(number)) {}
    QueryValue(qint64 number) : text_(QString::number(number)) {}
    QueryValue(double number) : text_(QString::number(number, 'g', 17)) {}

    const QString& text() const { return text_; }

private:
    QString text_;
};

// One REST call, built the way supabase-js builds it and sent with execute():
//   client.from("profiles").select("id").eq("id", userId).maybeSingle().execute()
//   client.from("name_requests").upsert(row, "user_id").execute()
//   client.rpc("find_device", {{"p_serial_key", key}, ...}).execute()
// Each method returns the builder, so calls chain. execute() copies what it needs: the
// builder may be a temporary.
class QueryBuilder {
public:
    // Reads these columns ("*" by default; whitespace outside double quotes is dropped, as
    // supabase-js does). After insert, upsert, update or delete: return the written rows.
    QueryBuilder& select(const QString& columns = QStringLiteral("*"));
    // POST of one row (an object) or several (an array).
    QueryBuilder& insert(const QJsonValue& rows);
    // Insert, or merge into the row that has the same onConflict columns (a UNIQUE constraint;
    // the primary key when empty); with ignoreDuplicates an existing row is left as it is.
    QueryBuilder& upsert(const QJsonValue& rows, const QString& onConflict = {}, bool ignoreDuplicates = false);
    // PATCH of the filtered rows with these columns.
    QueryBuilder& update(const QJsonObject& values);
    // DELETE of the filtered rows.
    QueryBuilder& deleteRows();

    // Filters: column operator value. is() takes null, true or false.
    QueryBuilder& eq(const QString& column, const QueryValue& value);
    QueryBuilder& neq(const QString& column, const QueryValue& value);
    QueryBuilder& gt(const QString& column, const QueryValue& value);
    QueryBuilder& gte(const QString& column, const QueryValue& value);
    QueryBuilder& lt(const QString& column, const QueryValue& value);
    QueryBuilder& lte(const QString& column, const QueryValue& value);
    QueryBuilder& is(const QString& column, const QueryValue& value);
    QueryBuilder& in(const QString& column, const QList<QueryValue>& values);

    QueryBuilder& order(const QString& column, bool ascending = true);
    QueryBuilder& limit(int count);
    // Exactly one row: data is that object; no row or several is an error (PGRST116).
    QueryBuilder& single();
    // At most one row: data is that object, or null (no error) when none matched.
    QueryBuilder& maybeSingle();

    // Sends the call: data, or an error value. Never throws, never waits past the time limit.
    QCoro::Task<BackendResponse> execute() const;

    // The request as it would be sent (method, path and query, Prefer and Accept headers, body).
    struct Request {
        QByteArray method;
        QString path;
        QByteArray prefer;
        QByteArray accept;
        QByteArray body;
    };
    Request request() const;

private:
    friend class SupabaseClient;
    enum class Kind { Table, Rpc };
    enum class Action { Read, Insert, Upsert, Update, Delete, Call };
    enum class Rows { Many, Single, MaybeSingle };

    QueryBuilder(SupabaseClient* client, Kind kind, QString name);
    QueryBuilder& filter(const QString& column, const char* op, const QString& value);

    SupabaseClient* client_;
    Kind kind_;
    QString name_;
    Action action_ = Action::Read;
    QString columns_;
    bool returning_ = false;
    QList<QPair<QString, QString>> params_; // name, raw value (encoded when sent)
    QJsonValue body_;
    QString onConflict_;
    bool ignoreDuplicates_ = false;
    Rows rows_ = Rows::Many;
};

// Percent-encodes a query value as PostgREST reads it: everything but A-Z a-z 0-9 - . _ ~.
QString encodeQueryValue(const QString& value);

// Reads a REST answer into data or an error, applying single/maybe-single row rules.
// Exposed for the parsers' fuzzing and the client's own benchmark.
BackendResponse readRestAnswer(int status, const QByteArray& body, bool singleRow, bool maybeSingleRow);

} // namespace vorpin::social
