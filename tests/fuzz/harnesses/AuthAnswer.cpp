// Answers of the Auth service (sign-up, sign-in, refresh, current user) as any server could
// send them. Input: the body; the receipt time comes from the first bytes.
#include "../support/FuzzSupport.h"
#include "social/AuthSession.h"

#include <QJsonDocument>

using namespace vorpin;
using namespace vorpin::social;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qint64 now = 1700000000 + (size ? data[0] * 1000 : 0);
    const AuthResponse answer = parseAuthAnswer(body, now);
    if (!answer.ok()) {
        fuzz::require(!answer.user && !answer.session, "a refused answer holds no user and no session");
        fuzz::require(!answer.error->message.isEmpty(), "a refused answer says why");
        return 0;
    }
    fuzz::require(answer.user && !answer.user->id.isEmpty(), "an accepted answer names its user");
    if (!answer.session)
        return 0;
    const Session& session = *answer.session;
    fuzz::require(!session.accessToken.isEmpty() && !session.refreshToken.isEmpty(), "a session has both tokens");
    fuzz::require(session.expiresAt == now + session.expiresIn, "the deadline is the receipt time plus the lifetime");
    // What is stored reads back as the same session.
    const QByteArray stored = QJsonDocument(session.toJson()).toJson(QJsonDocument::Compact);
    const auto back = Session::fromJson(QJsonDocument::fromJson(stored).object());
    fuzz::require(back.has_value(), "a stored session reads back");
    fuzz::require(back->accessToken == session.accessToken && back->refreshToken == session.refreshToken &&
                      back->expiresAt == session.expiresAt && back->user.id == session.user.id,
                  "a stored session reads back unchanged");
    return 0;
}
