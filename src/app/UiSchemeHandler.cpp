#include "app/UiSchemeHandler.h"

#include "app/UiResources.h"

#include <QBuffer>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace vorpin {

// A secure scheme of its own origin and nothing more: no local flags, so its pages cannot read
// file: URLs or other local schemes; no CORS flag, which the page's own module scripts, style
// sheet and fonts (all same origin) do not need.
void UiSchemeHandler::registerScheme() {
    QWebEngineUrlScheme s(UI_SCHEME);
    s.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    s.setFlags(QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(s);
}

void UiSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    std::optional<UiReply> reply = uiReply(job->requestUrl());
    if (!reply) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto* buffer = new QBuffer(job);
    buffer->setData(std::move(reply->body));
    job->reply(reply->mimeType, buffer);
}

} // namespace vorpin
