// REST requests as the query builder writes them, and answers as it reads them.
#include "social/SupabaseClient.h"

#include "runtime/CredentialStore.h"
#include "runtime/VirtualScheduler.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace vorpin::social {
namespace {

// The client is given a base URL, a key and a third setting, plus a virtual scheduler and an
// in-memory credential store. These two are declared first, so they exist before the client that
// uses them is built.
class QueryBuilderTest : public ::testing::Test {
protected:
    VirtualScheduler scheduler;
    MemoryCredentialStore credentials;
    SupabaseClient client{
        {QStringLiteral("https://ref.supabase.example/"), QStringLiteral("anon"), QStringLiteral("users.example")},
        scheduler,
        credentials};
};

// The decoded value of one query parameter, read the way PostgREST reads it ("+" is a space).
QString decodedParam(const QString& path, const QString& name) {
    // Everything after the first '?'. A path without a query gives an empty string, so every name
    // reads as "<missing>".
    const QString query = path.section(QLatin1Char('?'), 1);
    for (const QString& pair : query.split(QLatin1Char('&'))) {
        const QString key = QUrl::fromPercentEncoding(pair.section(QLatin1Char('='), 0, 0).toUtf8());
        QString value = pair.section(QLatin1Char('='), 1);
        // A '+' is turned into a space before percent-decoding, so only a literal plus sent as %2B
        // comes back as '+'.
        value.replace(QLatin1Char('+'), QLatin1Char(' '));
        if (key == name)
            return QUrl::fromPercentEncoding(value.toUtf8());
    }
    // The tests compare against this marker to check that a parameter was not sent.
    return QStringLiteral("<missing>");
}

TEST_F(QueryBuilderTest, ValuesSurviveThePostgrestQueryDecoding) {
    // The values hold '+', commas and parentheses, reserved URL characters, non-ASCII text and
    // edge spaces. Each must decode to exactly what was passed.
    const QString values[] = {QStringLiteral("2025-01-01T00:00:00+00:00"), QStringLiteral("a,b(c)d"),
                              QStringLiteral("Grüße 🔥 & = ? # %2B"), QStringLiteral("  spaced  ")};
    for (const QString& value : values) {
        const auto request =
            client.from(QStringLiteral("devices")).select().eq(QStringLiteral("nickname"), value).request();
        EXPECT_EQ(decodedParam(request.path, QStringLiteral("nickname")), QStringLiteral("eq.") + value);
        // Nothing but unreserved characters and escapes reaches the wire.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9._~%/?&=-]*$")).match(request.path).hasMatch())
            << request.path.toStdString();
    }
}

TEST_F(QueryBuilderTest, ReadsCarryColumnsFiltersOrderAndLimit) {
    // The column list has spaces and a newline, which are dropped from the select parameter (see
    // the expected value below).
    const auto request = client.from(QStringLiteral("remote_commands"))
                             .select(QStringLiteral("id, key_name,\n device_stats(total_cycles, total_seconds)"))
                             .eq(QStringLiteral("status"), "pending")
                             .gt(QStringLiteral("created_at"), QStringLiteral("2026-12-17T00:00:00+00:00"))
                             .is(QStringLiteral("revoked_at"), nullptr)
                             .in(QStringLiteral("action"), {"fire", "a,b", R"(say "hi")"})
                             .order(QStringLiteral("created_at"))
                             .order(QStringLiteral("id"), false)
                             .limit(10)
                             .request();
    EXPECT_EQ(request.method, "GET");
    EXPECT_TRUE(request.path.startsWith(QStringLiteral("/rest/v1/remote_commands?select=")));
    EXPECT_EQ(decodedParam(request.path, QStringLiteral("select")),
              QStringLiteral("id,key_name,device_stats(total_cycles,total_seconds)"));
    EXPECT_EQ(decodedParam(request.path, QStringLiteral("status")), QStringLiteral("eq.pending"));
    EXPECT_EQ(decodedParam(request.path, QStringLiteral("created_at")), QStringLiteral("gt.2026-12-17T00:00:00+00:00"));
    // A nullptr value becomes "is.null".
    EXPECT_EQ(decodedParam(request.path, QStringLiteral("revoked_at")), QStringLiteral("is.null"));
    // In an in-list, items holding a comma or a quote are wrapped in double quotes with inner
    // quotes backslash-escaped. Plain items such as fire stay bare.
    EXPECT_EQ(decodedParam(request.path, QStringLiteral("action")), QStringLiteral(R"(in.(fire,"a,b","say \"hi\""))"));
    // Repeated order calls are joined with commas. The default is ascending, and passing false
    // gives desc.
    EXPECT_EQ(decodedParam(request.path, QStringLiteral("order")), QStringLiteral("created_at.asc,id.desc"));
    EXPECT_EQ(decodedParam(request.path, QStringLiteral("limit")), QStringLiteral("10"));
    EXPECT_TRUE(request.prefer.isEmpty());
    EXPECT_TRUE(request.body.isEmpty());
}

TEST_F(QueryBuilderTest, WritesSayWhatTheyWantBack) {
    struct Case {
        QueryBuilder::Request request;
        QByteArray method;
        QByteArray prefer;
        QString onConflict;
    };
    const QJsonObject row{{QStringLiteral("user_id"), QStringLiteral("u1")}};
    // The cases are: a plain insert; an insert asking for the row back, which gets
    // return=representation; an upsert on a conflict column, which adds on_conflict and
    // merge-duplicates; an upsert with an empty column and true, which ignores duplicates and
    // sends no on_conflict; an update; and a delete.
    const Case cases[] = {
        {client.from(QStringLiteral("profiles")).insert(row).request(), "POST", "return=minimal", "<missing>"},
        {client.from(QStringLiteral("profiles")).insert(row).select(QStringLiteral("id")).single().request(), "POST",
         "return=representation", "<missing>"},
        {client.from(QStringLiteral("app_settings")).upsert(row, QStringLiteral("user_id")).request(), "POST",
         "resolution=merge-duplicates, return=minimal", "user_id"},
        {client.from(QStringLiteral("app_settings")).upsert(row, {}, true).request(), "POST",
         "resolution=ignore-duplicates, return=minimal", "<missing>"},
        {client.from(QStringLiteral("profiles")).update(row).eq(QStringLiteral("id"), "u1").request(), "PATCH",
         "return=minimal", "<missing>"},
        {client.from(QStringLiteral("app_settings")).deleteRows().eq(QStringLiteral("user_id"), "u1").request(),
         "DELETE", "return=minimal", "<missing>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.request.method, c.method) << c.request.path.toStdString();
        EXPECT_EQ(c.request.prefer, c.prefer) << c.request.path.toStdString();
        EXPECT_EQ(decodedParam(c.request.path, QStringLiteral("on_conflict")), c.onConflict);
    }
    // single() also asks for one object rather than an array through the Accept header.
    EXPECT_EQ(cases[1].request.accept, "application/vnd.pgrst.object+json");
    EXPECT_EQ(QJsonDocument::fromJson(cases[0].request.body).object(), row);
    EXPECT_TRUE(cases[5].request.body.isEmpty());

    const QJsonArray rows{QJsonObject{{QStringLiteral("a"), 1}}, QJsonObject{{QStringLiteral("b"), 2}}};
    // Inserting several rows lists the union of their keys, quoted, in the columns parameter, so
    // rows lacking a key still line up.
    const auto many = client.from(QStringLiteral("t")).insert(rows).request();
    EXPECT_EQ(decodedParam(many.path, QStringLiteral("columns")), QStringLiteral(R"("a","b")"));
}

TEST_F(QueryBuilderTest, ProceduresTakeNamedParametersInTheBody) {
    const QJsonObject params{{QStringLiteral("p_window"), QStringLiteral("weekly")}, {QStringLiteral("p_limit"), 50}};
    const auto request = client.rpc(QStringLiteral("get_leaderboard"), params).request();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, QStringLiteral("/rest/v1/rpc/get_leaderboard"));
    EXPECT_EQ(QJsonDocument::fromJson(request.body).object(), params);
    // A procedure called without parameters still sends an empty JSON object as its body.
    EXPECT_EQ(client.rpc(QStringLiteral("my_friend_code")).request().body, "{}");
}

TEST(ReadRestAnswer, GivesDataOrAnErrorForEveryShape) {
    struct Case {
        int status;
        QByteArray body;
        bool single;
        bool maybeSingle;
        QJsonValue data;
        // An empty string means an error is expected, but its code is not checked.
        QString errorCode; // "-": no error
    };
    const QJsonObject one{{QStringLiteral("id"), 1}};
    // In order, the cases cover: list reads; maybeSingle with zero, one or two rows (two is an
    // error); a single object; scalar and null bodies; 204 with no body; a PostgREST error body;
    // broken JSON; trailing data; single given an array; and maybeSingle given a row that is not
    // an object.
    const Case cases[] = {
        {200, R"([{"id":1},{"id":2}])", false, false, QJsonArray{one, QJsonObject{{QStringLiteral("id"), 2}}}, "-"},
        {200, "[]", false, true, QJsonValue::Null, "-"},
        {200, R"([{"id":1}])", false, true, one, "-"},
        {200, R"([{"id":1},{"id":1}])", false, true, QJsonValue::Null, "PGRST116"},
        {200, R"({"id":1})", true, false, one, "-"},
        {200, R"("ABCD2345")", false, false, QStringLiteral("ABCD2345"), "-"},
        {200, "null", false, false, QJsonValue::Null, "-"},
        {204, "", false, false, QJsonValue::Null, "-"},
        {406, R"({"code":"PGRST116","details":"The result contains 0 rows","hint":null,"message":"x"})", true, false,
         QJsonValue::Null, "PGRST116"},
        {200, "[1,", false, false, QJsonValue::Null, ""},
        {200, "[1] [2]", false, false, QJsonValue::Null, ""},
        {200, "[]", true, false, QJsonValue::Null, ""},
        {200, "[[]]", false, true, QJsonValue::Null, ""}, // one row that is not an object
        {200, "[5]", false, true, QJsonValue::Null, ""},
    };
    for (const Case& c : cases) {
        const BackendResponse response = readRestAnswer(c.status, c.body, c.single, c.maybeSingle);
        EXPECT_EQ(response.data, c.data) << c.body.toStdString();
        EXPECT_EQ(response.error.has_value(), c.errorCode != QLatin1String("-")) << c.body.toStdString();
        // The code is compared only when the case names one.
        if (response.error && c.errorCode != QLatin1String("-")) {
            EXPECT_EQ(response.error->code, c.errorCode) << c.body.toStdString();
        }
    }
}

} // namespace
} // namespace vorpin::social
