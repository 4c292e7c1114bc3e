// The support prompt and the update dialog together: an offer showing holds the prompt back,
// and the end of the offer starts the prompt's wait. A real update check against a loopback
// server, on virtual time.
#include "app/SupportPromptHold.h"

#include "runtime/VirtualScheduler.h"
#include "support/EventLoop.h"
#include "support/TaskProbe.h"
#include "update/LoopbackHttpServer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>

#include <gtest/gtest.h>

namespace vorpin {
namespace {

using extras::PROMPT_DELAY_MS;

const QString MANIFEST = QStringLiteral("/desktop/latest.json");

struct SupportPromptHoldTest : ::testing::Test {
    LoopbackHttpServer http;
    VirtualScheduler clock;
    QNetworkAccessManager network;
    KeyValueStore store;
    std::optional<update::UpdateService> updates;
    std::optional<extras::SupportPrompt> prompt;

    // A prompt that is due (three sessions, connected, not heating) and an updater whose
    // manifest offers version `offered` to a running 1.4.2.
    void start(const QString& offered) {
        http.on(MANIFEST.toStdString(), [offered](const httplib::Request&, httplib::Response& response) {
            const QJsonObject manifest{
                {QStringLiteral("version"), offered},
                {QStringLiteral("linux"), QJsonObject{{QStringLiteral("url"), QStringLiteral("https://x.example/p")}}}};
            response.set_content(QJsonDocument(manifest).toJson().toStdString(), "application/json");
        });
        store.set(extras::SESSIONS_DONE_KEY, QStringLiteral("3"));
        updates.emplace(clock, network, nullptr,
                        update::UpdateSettings{.product = {},
                                               .manifestUrl = QUrl(http.url(MANIFEST)),
                                               .publicKey = {},
                                               .runningVersion = QStringLiteral("1.4.2"),
                                               .path = update::UpdatePath::Manifest,
                                               .platform = {},
                                               .allowLoopback = true,
                                               .downloadFolder = {}});
        prompt.emplace(store, clock, [this](const QString& answer) { store.set(extras::SUPPORT_ANSWER_KEY, answer); });
        holdSupportPromptDuringUpdateOffers(*updates, *prompt);
        prompt->observeRig(true, false);
    }
    void check() {
        TaskProbe<void> probe(updates->checkOnce());
        processUntil([&] { return probe.done(); });
    }
};

TEST_F(SupportPromptHoldTest, AnOfferHoldsThePromptBackAndItsEndStartsTheWait) {
    start(QStringLiteral("1.5.0"));
    clock.advance(PROMPT_DELAY_MS - 500); // the offer arrives while the prompt is waiting
    check();
    ASSERT_TRUE(updates->state().offer);
    clock.advance(60 * 60 * 1000);
    EXPECT_FALSE(prompt->isOpen());

    updates->dismiss(); // "Later"
    clock.advance(PROMPT_DELAY_MS - 1);
    EXPECT_FALSE(prompt->isOpen());
    clock.advance(1);
    EXPECT_TRUE(prompt->isOpen());
}

TEST_F(SupportPromptHoldTest, ACheckWithoutAnOfferLetsThePromptOpenOnTime) {
    start(QStringLiteral("1.4.2"));
    check();
    ASSERT_FALSE(updates->state().offer);
    clock.advance(PROMPT_DELAY_MS - 1);
    EXPECT_FALSE(prompt->isOpen());
    clock.advance(1);
    EXPECT_TRUE(prompt->isOpen());
}

} // namespace
} // namespace vorpin
