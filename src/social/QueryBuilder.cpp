/*
 * Builds PostgREST requests in the shape supabase-js produces, and reads their answers back.
 * Chained calls record an action, columns, filter/order/limit parameters, a body and a row mode in
 * the builder's fields. request() turns these into a method, a path with a percent-encoded query,
 * Prefer and Accept headers, and a compact JSON body. execute() hands that request and the row
 * mode to the client. readRestAnswer turns a status and body into data or an error, and uses
 * pickRow to narrow an array to one row for maybe-single.
 */
#include "social/QueryBuilder.h"

#include "social/SupabaseClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace vorpin::social {
namespace {

// Asks PostgREST for one object instead of an array; request() sets it only for single().
const QByteArray OBJECT_ACCEPT = "application/vnd.pgrst.object+json";

// supabase-js drops whitespace in a select list, except inside double quotes.
QString compactColumns(const QString& columns) {
    QString out;
    bool quoted = false;
    for (const QChar c : columns) {
        // The quote is toggled before the whitespace test and then kept, so ` id, "my col" `
        // becomes `id,"my col"`.
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        if (!quoted && c.isSpace())
            continue;
        out += c;
    }
    return out;
}

// The union of the keys of every row, each double-quoted: supabase-js's `columns` for arrays.
QString columnsOf(const QJsonArray& rows) {
    // Keys keep the order in which they are first seen, and `seen` drops repeats: rows {a,b} and
    // {b,c} give "a","b","c". A row that is not an object adds nothing.
    QStringList names;
    QSet<QString> seen;
    for (const QJsonValue& row : rows)
        for (const QString& key : row.toObject().keys())
            if (!seen.contains(key)) {
                seen.insert(key);
                names << QLatin1Char('"') + key + QLatin1Char('"');
            }
    return names.join(QLatin1Char(','));
}

// Rows of a PostgREST answer as single/maybe-single ask for them.
BackendResponse pickRow(BackendResponse response, bool singleRow, bool maybeSingleRow) {
    // Only maybe-single is handled here. For single, the Accept header makes the server answer
    // with an object, which readRestAnswer checks; many-row answers pass through unchanged.
    if (!maybeSingleRow || singleRow)
        return response;
    // An answer that is already an object or a scalar is left as it is.
    if (!response.data.isArray())
        return response;
    const QJsonArray rows = response.data.toArray();
    // More than one row mirrors the server's own single-row error, PGRST116 with status 406. For
    // example, three rows give "Results contain 3 rows".
    if (rows.size() > 1) {
        response.error = BackendError{QStringLiteral("JSON object requested, multiple (or no) rows returned"),
                                      QStringLiteral("Results contain %1 rows, application/vnd.pgrst.object+json "
                                                     "requires 1 row")
                                          .arg(rows.size()),
                                      {},
                                      QStringLiteral("PGRST116"),
                                      406};
        response.data = QJsonValue::Null;
        return response;
    }
    // An empty array becomes null data with no error, which is what maybe-single means by "none
    // matched".
    const QJsonValue row = rows.isEmpty() ? QJsonValue(QJsonValue::Null) : rows.first();
    if (!row.isNull() && !row.isObject()) { // a table's row is an object: anything else is not an answer
        response.error = unreadableAnswer(response.status);
        response.data = QJsonValue::Null;
        return response;
    }
    response.data = row;
    return response;
}

} // namespace

// Percent-encodes the UTF-8 bytes, so "é" becomes "%C3%A9" and "a,b" becomes "a%2Cb".
QString encodeQueryValue(const QString& value) {
    return QString::fromLatin1(value.toUtf8().toPercentEncoding());
}

// Any non-2xx status is an error parsed from the body. An empty or whitespace body, such as the
// reply to a return=minimal write, gives null data and no error.
BackendResponse readRestAnswer(int status, const QByteArray& body, bool singleRow, bool maybeSingleRow) {
    BackendResponse response;
    response.status = status;
    if (status < 200 || status > 299) {
        response.error = parseErrorBody(status, body);
        response.data = QJsonValue::Null;
        return response;
    }
    if (body.trimmed().isEmpty()) {
        response.data = QJsonValue::Null;
        return response;
    }
    // Scalars ("text", 3, null) are answers too (procedures): wrap to let the parser read them.
    QJsonParseError parseError;
    // QJsonDocument accepts only an array or an object at the top level. Wrapping the body in
    // brackets lets scalars parse, and the size check rejects bodies such as `1,2` that would
    // parse into two elements.
    const QJsonDocument document = QJsonDocument::fromJson("[" + body + "]", &parseError);
    if (parseError.error != QJsonParseError::NoError || document.array().size() != 1) {
        response.error = unreadableAnswer(status);
        response.data = QJsonValue::Null;
        return response;
    }
    response.data = document.array().first();
    // single() asked for one object, so any other answer is unreadable.
    if (singleRow && !response.data.isObject()) {
        response.error = unreadableAnswer(status);
        response.data = QJsonValue::Null;
        return response;
    }
    return pickRow(std::move(response), singleRow, maybeSingleRow);
}

// RPC builders start as Call, so request() POSTs body_ as an object to /rest/v1/rpc/<name>.
QueryBuilder::QueryBuilder(SupabaseClient* client, Kind kind, QString name)
    : client_(client), kind_(kind), name_(std::move(name)) {
    if (kind_ == Kind::Rpc)
        action_ = Action::Call;
}

// On a read this only sets the columns. After a write it also asks for the written rows back. If
// select() is called before insert/update/upsert/delete, returning_ stays false and the write
// returns nothing.
QueryBuilder& QueryBuilder::select(const QString& columns) {
    columns_ = compactColumns(columns);
    if (action_ != Action::Read)
        returning_ = true;
    return *this;
}

// Each write method overwrites action_ and body_, so the last one called wins.
QueryBuilder& QueryBuilder::insert(const QJsonValue& rows) {
    action_ = Action::Insert;
    body_ = rows;
    return *this;
}

QueryBuilder& QueryBuilder::upsert(const QJsonValue& rows, const QString& onConflict, bool ignoreDuplicates) {
    action_ = Action::Upsert;
    body_ = rows;
    onConflict_ = onConflict;
    ignoreDuplicates_ = ignoreDuplicates;
    return *this;
}

QueryBuilder& QueryBuilder::update(const QJsonObject& values) {
    action_ = Action::Update;
    body_ = values;
    return *this;
}

QueryBuilder& QueryBuilder::deleteRows() {
    action_ = Action::Delete;
    // An empty body means request() sends no body for a delete.
    body_ = QJsonValue();
    return *this;
}

// Stored raw as "op.value" and encoded only in request(): eq("id", 5) stores ("id", "eq.5").
QueryBuilder& QueryBuilder::filter(const QString& column, const char* op, const QString& value) {
    params_.append({column, QLatin1String(op) + QLatin1Char('.') + value});
    return *this;
}

QueryBuilder& QueryBuilder::eq(const QString& column, const QueryValue& value) {
    return filter(column, "eq", value.text());
}
QueryBuilder& QueryBuilder::neq(const QString& column, const QueryValue& value) {
    return filter(column, "neq", value.text());
}
QueryBuilder& QueryBuilder::gt(const QString& column, const QueryValue& value) {
    return filter(column, "gt", value.text());
}
QueryBuilder& QueryBuilder::gte(const QString& column, const QueryValue& value) {
    return filter(column, "gte", value.text());
}
QueryBuilder& QueryBuilder::lt(const QString& column, const QueryValue& value) {
    return filter(column, "lt", value.text());
}
QueryBuilder& QueryBuilder::lte(const QString& column, const QueryValue& value) {
    return filter(column, "lte", value.text());
}
QueryBuilder& QueryBuilder::is(const QString& column, const QueryValue& value) {
    return filter(column, "is", value.text());
}

QueryBuilder& QueryBuilder::in(const QString& column, const QList<QueryValue>& values) {
    // Items with a delimiter of the list are double-quoted (and their quotes and backslashes
    // escaped), as supabase-js does.
    QStringList items;
    for (const QueryValue& value : values) {
        QString item = value.text();
        if (item.contains(QRegularExpression(QStringLiteral(R"re([,()"\\:])re")))) {
            // Backslashes are escaped before quotes, so the backslashes added in front of quotes
            // are not doubled.
            item.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
            item = QLatin1Char('"') + item + QLatin1Char('"');
        }
        items << item;
    }
    return filter(column, "in", QLatin1Char('(') + items.join(QLatin1Char(',')) + QLatin1Char(')'));
}

QueryBuilder& QueryBuilder::order(const QString& column, bool ascending) {
    const QString term = column + (ascending ? QStringLiteral(".asc") : QStringLiteral(".desc"));
    // A later order() call extends the one order parameter: order("a").order("b", false) gives
    // order=a.asc,b.desc.
    for (auto& [name, value] : params_)
        if (name == QLatin1String("order")) {
            value += QLatin1Char(',') + term;
            return *this;
        }
    params_.append({QStringLiteral("order"), term});
    return *this;
}

QueryBuilder& QueryBuilder::limit(int count) {
    // Each call appends its own limit parameter; nothing replaces an earlier one.
    params_.append({QStringLiteral("limit"), QString::number(count)});
    return *this;
}

QueryBuilder& QueryBuilder::single() {
    rows_ = Rows::Single;
    return *this;
}

QueryBuilder& QueryBuilder::maybeSingle() {
    rows_ = Rows::MaybeSingle;
    return *this;
}

QueryBuilder::Request QueryBuilder::request() const {
    Request out;
    QList<QPair<QString, QString>> query;
    // Query order is select, on_conflict, columns, then the filters, order and limit in call
    // order. When select() was never called, columns_ is empty and no select is sent.
    if (!columns_.isEmpty() && (action_ == Action::Read || returning_))
        query.append({QStringLiteral("select"), columns_});
    if (action_ == Action::Upsert && !onConflict_.isEmpty())
        query.append({QStringLiteral("on_conflict"), compactColumns(onConflict_)});
    // The columns parameter is sent only for array bodies, listing the union of the rows' keys.
    if ((action_ == Action::Insert || action_ == Action::Upsert) && body_.isArray())
        query.append({QStringLiteral("columns"), columnsOf(body_.toArray())});
    query.append(params_);

    // The table or function name is percent-encoded like any query value.
    out.path = kind_ == Kind::Rpc ? QStringLiteral("/rest/v1/rpc/") + encodeQueryValue(name_)
                                  : QStringLiteral("/rest/v1/") + encodeQueryValue(name_);
    QStringList pairs;
    for (const auto& [name, value] : query)
        pairs << encodeQueryValue(name) + QLatin1Char('=') + encodeQueryValue(value);
    if (!pairs.isEmpty())
        out.path += QLatin1Char('?') + pairs.join(QLatin1Char('&'));

    QStringList prefer;
    switch (action_) {
    case Action::Read:
        out.method = "GET";
        break;
    case Action::Upsert:
        // Upsert adds its resolution preference and then falls through to Insert's POST.
        prefer << (ignoreDuplicates_ ? QStringLiteral("resolution=ignore-duplicates")
                                     : QStringLiteral("resolution=merge-duplicates"));
        [[fallthrough]];
    case Action::Insert:
        out.method = "POST";
        break;
    case Action::Update:
        out.method = "PATCH";
        break;
    case Action::Delete:
        out.method = "DELETE";
        break;
    case Action::Call:
        out.method = "POST";
        break;
    }
    // Writes always state return=minimal or return=representation. Reads and calls send an empty
    // Prefer.
    if (action_ != Action::Read && action_ != Action::Call)
        prefer << (returning_ ? QStringLiteral("return=representation") : QStringLiteral("return=minimal"));
    out.prefer = prefer.join(QStringLiteral(", ")).toUtf8();
    // maybeSingle() sends no object Accept: the server returns an array and pickRow narrows it.
    if (rows_ == Rows::Single)
        out.accept = OBJECT_ACCEPT;
    // A call always sends an object body, which is "{}" when body_ is not an object. A read or
    // delete with an empty body_ sends no body at all.
    if (action_ == Action::Call)
        out.body = QJsonDocument(body_.toObject()).toJson(QJsonDocument::Compact);
    else if (body_.isObject())
        out.body = QJsonDocument(body_.toObject()).toJson(QJsonDocument::Compact);
    else if (body_.isArray())
        out.body = QJsonDocument(body_.toArray()).toJson(QJsonDocument::Compact);
    return out;
}

QCoro::Task<BackendResponse> QueryBuilder::execute() const {
    // The request is built now, so the builder is not needed once this returns.
    return client_->send(request(), rows_ == Rows::Single, rows_ == Rows::MaybeSingle);
}

} // namespace vorpin::social
