/*
 * Drives the profile page commands (share codes, curve helpers, hold durations) through a
 * CommandRegistry, the same way the page calls them. Page connects HoldDurations to a store and a
 * virtual clock, and call turns each answer into compact JSON text, or "error: " plus the text, so
 * every case compares as a plain string. Two tables cover the answers and the refusals, each case
 * on a fresh Page. The last two tests check the clamping of hold durations and the
 * "profiles:hold_durations" events.
 */
#include "page/ProfileCommands.h"
#include "bridge/CommandRegistry.h"
#include "profiles/HoldDurations.h"
#include "profiles/TestPrinters.h"
#include "runtime/KeyValueStore.h"
#include "runtime/Spawn.h"
#include "runtime/VirtualScheduler.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace vorpin;
using namespace vorpin::profiles;

namespace {

// Store and clock are declared before holdDurations because it is built from them.
struct Page {
    KeyValueStore store;
    VirtualScheduler clock;
    HoldDurations holdDurations{store, clock};
    CommandRegistry registry;

    Page() { page::registerProfileCommands(registry, holdDurations); }

    // The answer as compact JSON text, or the error text prefixed with "error: ".
    QString call(const QString& name, const QByteArray& argsJson) {
        std::optional<CommandResult> out;
        auto run = [&]() -> QCoro::Task<> {
            out = co_await registry.invoke(name, QJsonDocument::fromJson(argsJson).object());
        };
        // The clock is never advanced, so only a command that finishes without waiting on virtual
        // time leaves out set.
        spawn(run(), name);
        if (!out)
            return QStringLiteral("did not finish");
        if (!*out)
            return QStringLiteral("error: ") + out->error();
        // A single value is wrapped in an array because QJsonDocument writes only objects and
        // arrays; mid(1).chopped(1) then strips the brackets, so true becomes "[true]" and then
        // "true".
        return QString::fromUtf8(QJsonDocument(QJsonArray{out->value()}).toJson(QJsonDocument::Compact))
            .mid(1)
            .chopped(1);
    }
};

} // namespace

TEST(ProfileCommands, AnswerInThePagesShapes) {
    struct Case {
        const char* command;
        QByteArray args;
        const char* answer;
    };
    // From the curve cases: normalize moves the first time to 0 and makes each later time at least
    // one past the one before (5, 5, 3 becomes 0, 5, 6). A 300 °F fall over 20 s is capped to 60,
    // that is 3 per second, the same fall limit curve_violations reports. Shift moves the whole
    // curve by only +10 so its top stays at 650, the ceiling rebuild also applies to 700. Inserted
    // and rebuilt values are rounded (7.4 to 7, 420.6 to 421, 249.5 to 250). Removing from a
    // two-point curve leaves it as it was. Empty points give the default curve.
    const Case cases[] = {
        {"share_encode", R"({"profiles":[{"temperature":500,"holdTime":30,"modeIdx":0},null,null,null,null]})",
         R"("ZB4AAAAAAAAAAAAA")"},
        {"share_encode",
         R"({"profiles":[null,{"temperature":480,"holdTime":45,"modeIdx":5,"customCurve":[{"tempF":400,"timeSecs":0},{"tempF":450,"timeSecs":15}]},null,null,null]})",
         R"("AAALRbQAAAAAAAAAAksAZA8")"},
        {"share_decode", R"({"code":"ZB4AAAAAAAAAAAAA"})",
         R"([{"holdTime":30,"modeIdx":0,"slot":1,"temperature":500}])"},
        {"share_decode", R"({"code":"  AAALRbQAAAAAAAAAAksAZA8\n"})",
         R"([{"customCurve":[{"tempF":400,"timeSecs":0},{"tempF":450,"timeSecs":15}],"holdTime":45,"modeIdx":5,"slot":2,"temperature":480}])"},
        {"share_decode", R"({"code":"ZB4AAAAAAAA"})", "error: Invalid code"},
        {"curve_normalize",
         R"({"points":[{"tempF":300,"timeSecs":5},{"tempF":310,"timeSecs":5},{"tempF":320,"timeSecs":3}]})",
         R"([{"tempF":300,"timeSecs":0},{"tempF":310,"timeSecs":5},{"tempF":320,"timeSecs":6}])"},
        {"curve_cap_rates", R"({"points":[{"tempF":600,"timeSecs":0},{"tempF":300,"timeSecs":20}]})",
         R"([{"tempF":600,"timeSecs":0},{"tempF":540,"timeSecs":20}])"},
        {"curve_add_point", R"({"points":[{"tempF":400,"timeSecs":0},{"tempF":450,"timeSecs":15}]})",
         R"([{"tempF":400,"timeSecs":0},{"tempF":450,"timeSecs":15},{"tempF":450,"timeSecs":53}])"},
        {"curve_shift", R"({"points":[{"tempF":600,"timeSecs":0},{"tempF":640,"timeSecs":10}],"index":1,"temp":670})",
         R"([{"tempF":610,"timeSecs":0},{"tempF":650,"timeSecs":10}])"},
        {"curve_stretch",
         R"({"points":[{"tempF":400,"timeSecs":0},{"tempF":500,"timeSecs":10},{"tempF":500,"timeSecs":20}],"endTime":15})",
         R"([{"tempF":400,"timeSecs":0},{"tempF":500,"timeSecs":10},{"tempF":500,"timeSecs":19}])"},
        {"curve_insert_at",
         R"({"points":[{"tempF":400,"timeSecs":0},{"tempF":450,"timeSecs":15}],"time":7.4,"temp":420.6})",
         R"([{"tempF":400,"timeSecs":0},{"tempF":421,"timeSecs":7},{"tempF":450,"timeSecs":15}])"},
        {"curve_remove_point", R"({"points":[{"tempF":400,"timeSecs":0},{"tempF":450,"timeSecs":15}],"index":1})",
         R"([{"tempF":400,"timeSecs":0},{"tempF":450,"timeSecs":15}])"},
        {"curve_rebuild", R"({"times":[0,10.5],"temps":[249.5,700]})",
         R"([{"tempF":250,"timeSecs":0},{"tempF":650,"timeSecs":11}])"},
        {"curve_violations",
         R"({"points":[{"tempF":400,"timeSecs":0},{"tempF":500,"timeSecs":10},{"tempF":470,"timeSecs":5},{"tempF":440,"timeSecs":13}]})",
         R"([{"index":2,"kind":"fall","limit":3,"rate":3.75}])"},
        {"curve_violations", R"({"points":[{"tempF":250,"timeSecs":0},{"tempF":650,"timeSecs":8}]})",
         R"([{"index":0,"kind":"rise","limit":10,"rate":50}])"},
        {"curve_point_bounds",
         R"({"points":[{"tempF":400,"timeSecs":0},{"tempF":500,"timeSecs":10},{"tempF":450,"timeSecs":20}],"index":1,"time":10})",
         R"({"temp":[370,480],"time":[1,19]})"},
        {"curve_normalize", R"({"points":[]})", R"([{"tempF":400,"timeSecs":0},{"tempF":450,"timeSecs":15}])"},
        {"curve_shift", R"({"points":[{"tempF":400,"timeSecs":0}],"index":1e15,"temp":1e300})",
         R"([{"tempF":400,"timeSecs":0}])"},
        {"curve_normalize", R"({"points":[{"tempF":-1e300,"timeSecs":1e300}]})", R"([{"tempF":250,"timeSecs":0}])"},
    };
    // A fresh Page for each case, so nothing one case stores reaches the next.
    for (const Case& c : cases) {
        Page page;
        EXPECT_EQ(page.call(QLatin1String(c.command), c.args), QString::fromUtf8(c.answer))
            << c.command << " " << c.args.constData();
    }
}

TEST(ProfileCommands, RefuseMalformedInputNamingTheArgument) {
    struct Case {
        const char* command;
        QByteArray args;
        const char* error;
    };
    // %1 takes the command and %2 the index of the first bad point, filled in that order by the
    // two arg calls below.
    const char* pointsError = "error: %1: argument \"points\" must be a list of points {tempF, timeSecs} with numbers "
                              "(the one at index %2 is not)";
    const auto points = [&](const char* command, int index) {
        return QString::fromLatin1(pointsError).arg(QLatin1String(command)).arg(index);
    };
    // Points must be objects with numeric fields: an array pair, null, a numeric string or a null
    // field are all refused at their index. share_encode also needs exactly five items, and its
    // nested errors name the path, such as profiles[4].customCurve.
    const std::tuple<const char*, QByteArray, QString> cases[] = {
        {"curve_normalize", R"({"points":[{"tempF":300}]})", points("curve_normalize", 0)},
        {"curve_cap_rates", R"({"points":[{"tempF":300,"timeSecs":0},{"tempF":"310","timeSecs":5}]})",
         points("curve_cap_rates", 1)},
        {"curve_add_point", R"({"points":[[300,0]]})", points("curve_add_point", 0)},
        {"curve_stretch", R"({"points":[null],"endTime":5})", points("curve_stretch", 0)},
        {"curve_violations", R"({"points":[{"tempF":null,"timeSecs":0}]})", points("curve_violations", 0)},
        {"curve_shift", R"({"points":[],"index":0})", QStringLiteral("error: curve_shift: missing argument \"temp\"")},
        {"curve_shift", R"({"points":{},"index":0,"temp":1})",
         QStringLiteral("error: curve_shift: argument \"points\" must be a list")},
        {"curve_remove_point", R"({"points":[],"index":0.5})",
         QStringLiteral("error: curve_remove_point: argument \"index\" must be a whole number")},
        {"curve_rebuild", R"({"times":[0,"1"],"temps":[400,500]})",
         QStringLiteral(
             "error: curve_rebuild: argument \"times\" must be a list of numbers (the one at index 1 is not)")},
        {"curve_rebuild", R"({"times":[0],"temps":[true]})",
         QStringLiteral(
             "error: curve_rebuild: argument \"temps\" must be a list of numbers (the one at index 0 is not)")},
        {"share_encode", R"({"profiles":[null,null,null,null]})",
         QStringLiteral("error: share_encode: argument \"profiles\" must hold five items, each a profile or null")},
        {"share_encode", R"({"profiles":[null,5,null,null,null]})",
         QStringLiteral(
             "error: share_encode: argument \"profiles\" at index 1 must be a profile {temperature, holdTime, modeIdx, "
             "customCurve?} or null")},
        {"share_encode", R"({"profiles":[null,null,{"temperature":500,"holdTime":30},null,null]})",
         QStringLiteral("error: share_encode: argument \"profiles\" at index 2 needs a number \"modeIdx\"")},
        {"share_encode",
         R"({"profiles":[null,null,null,null,{"temperature":500,"holdTime":30,"modeIdx":5,"customCurve":[{"tempF":1}]}]})",
         QStringLiteral("error: share_encode: argument \"profiles[4].customCurve\" must be a list of points {tempF, "
                        "timeSecs} with "
                        "numbers (the one at index 0 is not)")},
        {"share_decode", R"({"code":12})", QStringLiteral("error: share_decode: argument \"code\" must be a text")},
        {"profile_update_hold_duration", R"({"profile":6,"seconds":30})",
         QStringLiteral("error: profile_update_hold_duration: argument \"profile\" must be 1 to 5")},
    };
    for (const auto& [command, args, error] : cases) {
        Page page;
        EXPECT_EQ(page.call(QLatin1String(command), args), error) << args.constData();
    }
}

TEST(ProfileCommands, HoldDurationsAreReadAndUpdatedWithinTheScreensRange) {
    // Every profile starts at 30. Keys come back as the strings "1" to "5".
    Page page;
    EXPECT_EQ(page.call(QStringLiteral("profile_hold_durations"), "{}"),
              QStringLiteral(R"({"1":30,"2":30,"3":30,"4":30,"5":30})"));
    // 44.5 is stored as 45. Below, 5 rises to the minimum of 15 and 500 falls to the maximum of
    // 90.
    EXPECT_EQ(page.call(QStringLiteral("profile_update_hold_duration"), R"({"profile":2,"seconds":44.5})"),
              QStringLiteral(R"({"1":30,"2":45,"3":30,"4":30,"5":30})"));
    page.call(QStringLiteral("profile_update_hold_duration"), R"({"profile":3,"seconds":5})");
    page.call(QStringLiteral("profile_update_hold_duration"), R"({"profile":4,"seconds":500})");
    EXPECT_EQ(page.holdDurations.all(), (QMap<int, int>{{1, 30}, {2, 45}, {3, 15}, {4, 90}, {5, 30}}));
}

// One event follows each change, in order: the direct update to 20 and then the reconcile to 25.
TEST(ProfileCommands, HoldDurationChangesArePublished) {
    Page page;
    QStringList events;
    vorpin::page::publishHoldDurations(page.holdDurations, [&](const QString& name, const QJsonValue& payload) {
        events.append(name + QLatin1Char(' ') +
                      QString::fromUtf8(QJsonDocument(payload.toObject()).toJson(QJsonDocument::Compact)));
    });
    page.holdDurations.updateHoldDuration(1, 20);
    page.clock.advance(6000);
    page.holdDurations.reconcile({{1, 25}});
    EXPECT_EQ(events, (QStringList{QStringLiteral(R"(profiles:hold_durations {"1":20,"2":30,"3":30,"4":30,"5":30})"),
                                   QStringLiteral(R"(profiles:hold_durations {"1":25,"2":30,"3":30,"4":30,"5":30})")}));
}
