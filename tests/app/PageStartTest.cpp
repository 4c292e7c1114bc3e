/*
 * Checks the values the page receives before it loads. pageStartValues reads the stored
 * navigation-bar flag from a KeyValueStore and combines it with the season flags passed in.
 * pageStartScript turns such an object into one line of JavaScript.
 */
#include "app/PageStart.h"
#include "extras/Seasons.h"
#include "runtime/KeyValueStore.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace vorpin;

TEST(PageStart, TheNavigationBarStartsHiddenOnlyWhenStoredSo) {
    // Only the exact string "1" counts as hidden; "0", an absent key, "yes" and an empty string
    // all start the bar shown.
    const struct {
        std::optional<QString> stored;
        bool hidden;
    } cases[] = {{QStringLiteral("1"), true},
                 {QStringLiteral("0"), false},
                 {std::nullopt, false},
                 {QStringLiteral("yes"), false},
                 {QStringLiteral(""), false}};
    for (const auto& c : cases) {
        // A fresh store for each case, so a value set in one case never carries into the next.
        KeyValueStore store;
        if (c.stored)
            store.set(QStringLiteral("switch2_nav_hidden"), *c.stored);
        // The seasons argument comes back unchanged under "seasons", so only navHidden varies
        // across cases.
        EXPECT_EQ(pageStartValues(store, {.halloween = true, .christmas = false}),
                  (QJsonObject{{QStringLiteral("navHidden"), c.hidden},
                               {QStringLiteral("seasons"), QJsonObject{{QStringLiteral("halloween"), true},
                                                                       {QStringLiteral("christmas"), false}}}}))
            << c.stored.value_or(QStringLiteral("(none)")).toStdString();
    }
    // isPageStartKey tells which stored keys feed these values: the nav key does, the autoconnect
    // key does not.
    EXPECT_TRUE(isPageStartKey(QStringLiteral("switch2_nav_hidden")));
    EXPECT_FALSE(isPageStartKey(QStringLiteral("switch2_autoconnect")));
}

TEST(PageStart, TheScriptPublishesTheValuesReadOnly) {
    // defineProperty without writable makes the property read-only, and Object.freeze locks the
    // object, so page code can read window.vorpinStart but not replace or change it.
    EXPECT_EQ(
        pageStartScript(QJsonObject{{QStringLiteral("navHidden"), true}}),
        QStringLiteral(R"(Object.defineProperty(window, "vorpinStart", {value: Object.freeze({"navHidden":true})});)"));
}
