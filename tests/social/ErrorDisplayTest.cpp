// Error values from every answer shape the backend sends, and the text a screen shows for them.
#include "social/ErrorDisplay.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <stdexcept>

namespace vorpin::social {
namespace {

// The text is wrapped in an array so that bare scalars such as 42, true, null or a string can be
// read back as its first element.
QJsonValue json(const char* text) {
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().first();
}

// A string is shown as is. From an object, message, details and hint are joined with " — ",
// dropping empty parts and a details equal to the message, then a non-empty code is added in
// brackets. If no text part is left, or a field is not a string, the compact JSON with sorted keys
// is shown, and any other value is shown as JSON text.
TEST(ErrorDisplay, FollowsTheDisplayRuleForEveryKindOfError) {
    struct Case {
        const char* value;
        const char* shown;
    };
    const Case cases[] = {
        {R"("Not signed in.")", "Not signed in."},
        {R"({"message":"duplicate key","details":"Key (id)=(1) already exists.","hint":null,"code":"23505"})",
         "duplicate key — Key (id)=(1) already exists. (23505)"},
        {R"({"message":"same","details":"same","hint":"try again","code":""})", "same — try again"},
        {R"({"details":"only details"})", "only details"},
        {R"({"hint":"only a hint","code":"X1"})", "only a hint (X1)"},
        {R"({"message":"","details":"","hint":"","code":"42501"})",
         R"({"code":"42501","details":"","hint":"","message":""})"},
        {R"({"status":500})", R"({"status":500})"},
        {R"({"message":7})", R"({"message":7})"},
        {R"([1,"two"])", R"([1,"two"])"},
        {"42", "42"},
        {"true", "true"},
        {"null", "null"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorDisplayText(json(c.value)), QString::fromUtf8(c.shown)) << c.value;
    // Undefined gets the generic sentence, unlike null, which prints "null".
    EXPECT_EQ(errorDisplayText(QJsonValue(QJsonValue::Undefined)), QStringLiteral("Something went wrong."));
    // An exception shows its what() text.
    EXPECT_EQ(errorDisplayText(std::runtime_error("Code collision")), QStringLiteral("Code collision"));
    EXPECT_EQ(errorDisplayText(QStringLiteral("plain")), QStringLiteral("plain"));
}

// A BackendError is shown like an object holding its four text fields; the HTTP status never
// appears. An empty error therefore prints as that object's JSON, with keys in alphabetical order.
TEST(ErrorDisplay, ShowsAnErrorValueLikeTheSameObject) {
    const BackendError error{QStringLiteral("JWT expired"), {}, {}, QStringLiteral("PGRST303"), 401};
    EXPECT_EQ(errorDisplayText(error), QStringLiteral("JWT expired (PGRST303)"));
    EXPECT_EQ(errorDisplayText(BackendError{}), QStringLiteral(R"({"code":"","details":"","hint":"","message":""})"));
}

// The message comes from message, msg or error_description. The code comes from error_code
// (preferred over a numeric code, as in the 429 case), from code with numbers turned to text (401
// → "401"), or from error. A null hint becomes empty. A body that is not a JSON object gets
// generic text instead: the 502 HTML page gives the "had a problem" text, while the empty 404 and
// the 400 array give the "refused" text.
TEST(ParseErrorBody, ReadsEveryShapeTheServicesSend) {
    struct Case {
        int status;
        const char* body;
        BackendError expected;
    };
    const Case cases[] = {
        {409,
         R"({"code":"23505","details":"Key (id)=(x) already exists.","hint":null,"message":"duplicate key value"})",
         {"duplicate key value", "Key (id)=(x) already exists.", "", "23505", 409}},
        {400,
         R"({"code":"invalid_credentials","message":"Invalid login credentials"})",
         {"Invalid login credentials", "", "", "invalid_credentials", 400}},
        {429,
         R"({"code":429,"error_code":"over_request_rate_limit","msg":"Request rate limit reached"})",
         {"Request rate limit reached", "", "", "over_request_rate_limit", 429}},
        {400,
         R"({"error":"invalid_request","error_description":"refresh_token required"})",
         {"refresh_token required", "", "", "invalid_request", 400}},
        {401,
         R"({"message":"Invalid API key","hint":"Double check your key."})",
         {"Invalid API key", "", "Double check your key.", "", 401}},
        {401, R"({"code":401,"message":"Invalid JWT"})", {"Invalid JWT", "", "", "401", 401}},
        {502,
         "<html>Bad Gateway</html>",
         {"The Social server had a problem (HTTP 502). Try again later.", "", "", "", 502}},
        {500,
         R"({"code":"57014","message":"canceling statement due to statement timeout"})",
         {"canceling statement due to statement timeout", "", "", "57014", 500}},
        {404, "", {"The Social server refused the request (HTTP 404).", "", "", "", 404}},
        {400, R"(["not","an","object"])", {"The Social server refused the request (HTTP 400).", "", "", "", 400}},
    };
    for (const Case& c : cases) {
        const BackendError parsed = parseErrorBody(c.status, c.body);
        EXPECT_EQ(parsed.message, c.expected.message) << c.body;
        EXPECT_EQ(parsed.details, c.expected.details) << c.body;
        EXPECT_EQ(parsed.hint, c.expected.hint) << c.body;
        EXPECT_EQ(parsed.code, c.expected.code) << c.body;
        // The status is always the one passed in, never a numeric code from the body.
        EXPECT_EQ(parsed.status, c.status);
    }
}

} // namespace
} // namespace vorpin::social
