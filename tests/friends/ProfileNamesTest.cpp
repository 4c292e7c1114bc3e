// Profile names: the name rules, the cache, and the shell's loading, saving and name row on
// virtual time against the device lookup's and the procedures' doubles.
#include "friends/ProfileNameRow.h"
#include "social/FakeFriendsBackend.h"
#include "socialsync/SyncFixture.h"

#include <QJsonArray>

using namespace vorpin;
using namespace vorpin::friends;
using namespace vorpin::test;

TEST(ProfileNameRules, CleanUpBeforeEverySave) {
    // In order, the cases show that tabs and line breaks become spaces; spaces are collapsed and
    // trimmed; direction marks and control characters are removed; names are cut to 20 characters;
    // a cut that ends on a space loses that space; the emoji counts as one character even though
    // it takes two UTF-16 units; and blank input becomes empty.
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {"Big\tMorning\nHit", "Big Morning Hit"},
        {"  two   spaces  ", "two spaces"},
        {QStringLiteral("evil\u202Etxt.exe\u2066x\u2069"), "eviltxt.exex"},
        {QStringLiteral("bell\u0007and\u0085nel"), "bellandnel"},
        {"abcdefghijklmnopqrstuvwxy", "abcdefghijklmnopqrst"},
        {"abcdefghijklmnopqrs    tuv", "abcdefghijklmnopqrs"},
        {QStringLiteral("\U0001F525") + QString(20, u'x'), QStringLiteral("\U0001F525") + QString(19, u'x')},
        {"     ", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(applyProfileNameRules(c.in), c.out) << c.in.toStdString();
}

TEST(ProfileNameRules, ListsNormalizeToFiveAndCacheKeysFollowSerialThenName) {
    // The list is padded or cut to five entries. Empty strings, nulls and non-strings become
    // nullopt, and the sixth entry "F" is dropped.
    const ProfileNameList names = normalizeProfileNames(QJsonArray{"A", "", QJsonValue::Null, 3, "E", "F"});
    EXPECT_EQ(names, (ProfileNameList{QString("A"), std::nullopt, std::nullopt, std::nullopt, QString("E")}));
    // Slots are 1-based: slot 5 is index 4, and slots 0 and 6 give nothing.
    EXPECT_EQ(profileNameOf(names, 5), "E");
    EXPECT_FALSE(profileNameOf(names, 0));
    EXPECT_FALSE(profileNameOf(names, 6));

    // Keys take the model, then "_s_" and the trimmed serial when the serial isn't blank,
    // otherwise "_n_" and the trimmed name. With both blank there is no key.
    EXPECT_EQ(profileNamesCacheKey("switch2", " SN1 ", "Den"), "switch2_profile_names_switch2_s_SN1");
    EXPECT_EQ(profileNamesCacheKey("switchgo", "  ", " Den "), "switch2_profile_names_switchgo_n_Den");
    EXPECT_FALSE(profileNamesCacheKey("switch2", std::nullopt, " "));
}

namespace {

class ProfileNameRowTest : public SyncFixture {
protected:
    ProfileNameRowTest() {
        backend.userId = QStringLiteral("me");
        // device_profile_names returns stored. Any other call echoes p_name in capitals, or null
        // when it is empty, so the tests can tell the backend's stored form from the text that was
        // typed.
        friendsBackend.answer = [this](const QString& procedure, const QJsonObject& params) -> QJsonValue {
            if (procedure == "device_profile_names")
                return stored;
            const QString name = params.value("p_name").toString();
            return name.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(name.toUpper());
        };
    }
    QJsonObject shown() const { return row.toJson(); }
    // Two seconds of virtual time, enough for the lookups against the double to finish.
    void settle() { clock.advance(2000); }

    FakeFriendsBackend friendsBackend{clock};
    ProfileNames names{friendsBackend, devices, store};
    bool socialOn = true;
    bool available = true;
    // Slots 1 and 4 carry names and slot 9 is out of range. The tooltips below show slot 9 dropped
    // and slots 1 and 4 at indexes 0 and 3.
    QJsonValue stored =
        QJsonArray{QJsonObject{{"slot", 1}, {"name", "Sunrise"}}, QJsonObject{{"slot", 4}, {"name", "Late"}},
                   QJsonObject{{"slot", 9}, {"name", "Nine"}}};
    // socialOn and available read the fixture fields, so tests switch the row's conditions by
    // assigning them.
    ProfileNameRow row{names, facade, clock,
                       ProfileNameRow::Hooks{.socialOn = [this] { return socialOn; },
                                             .available = [this]() -> QCoro::Task<bool> { co_return available; }}};
};

} // namespace

TEST_F(ProfileNameRowTest, AnUnclaimedRigHasNoRowAndClaimingItBringsItsNames) {
    setRig(linkedRig());
    settle();
    EXPECT_FALSE(shown().value("visible").toBool());
    EXPECT_FALSE(row.namesInUse());
    EXPECT_TRUE(friendsBackend.callsTo("device_profile_names").isEmpty());

    // After claiming and a reload, the row shows "Loading…" until the lookup has settled.
    claim();
    row.reload();
    EXPECT_TRUE(shown().value("visible").toBool());
    EXPECT_EQ(shown().value("placeholder"), "Loading…");
    settle();
    EXPECT_EQ(shown().value("tooltips"),
              (QJsonArray{"Sunrise", QJsonValue::Null, QJsonValue::Null, "Late", QJsonValue::Null}));
    // Profile 2 has no stored name, so the row shows a generic placeholder and an empty value.
    patchRig([](rig::RigStatePatch& p) { p.profile = 2; });
    EXPECT_EQ(shown().value("placeholder"), "Profile 2");
    EXPECT_EQ(shown().value("value"), "");
    EXPECT_FALSE(shown().value("disabled").toBool());
    EXPECT_EQ(shown().value("label"), "Profile name:");

    // Social off, or no rig: no names in use.
    socialOn = false;
    EXPECT_FALSE(row.namesInUse());
    EXPECT_FALSE(shown().value("visible").toBool());
    socialOn = true;
    patchRig([](rig::RigStatePatch& p) { p.connected = false; });
    EXPECT_FALSE(row.namesInUse());
}

TEST_F(ProfileNameRowTest, WithoutNetworkTheCachedNamesShowInADisabledRow) {
    claim();
    setRig(linkedRig());
    settle();
    ASSERT_TRUE(row.namesInUse());

    // A later run: the cache is all there is.
    friendsBackend.failures.insert("device_profile_names",
                                   FakeFriendsBackend::error("Could not reach the Social server."));
    // The lookup now fails, yet slot 1 still shows "Sunrise", which was cached by the first load.
    setRig(linkedRig(3));
    settle();
    patchRig([](rig::RigStatePatch& p) { p.profile = 2; });
    EXPECT_EQ(shown().value("tooltips").toArray().at(0), "Sunrise");
    EXPECT_EQ(shown().value("placeholder"), "Offline");
    EXPECT_EQ(shown().value("tooltip"), "Can't reach your Social account right now");
    EXPECT_TRUE(shown().value("disabled").toBool());
    // A disabled row does not enter editing. A save fails at once, without the clock moving.
    row.startEdit();
    EXPECT_FALSE(shown().value("editing").toBool());
    TaskProbe<Status> saving(row.save(1, "x"));
    ASSERT_TRUE(saving.done());
    EXPECT_EQ(saving.value().error(), "Profile names can't be saved right now.");
}

TEST_F(ProfileNameRowTest, AnEditSavesToTheProfileItStartedOnWithItsMarks) {
    claim();
    setRig(linkedRig());
    patchRig([](rig::RigStatePatch& p) { p.profile = 2; });
    settle();
    row.startEdit();
    // The row shows the raw input while editing. The cleaned form is used once the edit ends.
    row.editInput("  Big\tHit  ");
    EXPECT_EQ(shown().value("value"), "  Big\tHit  ");
    // Switching to profile 3 ends the edit, which still saves to slot 2, the profile the edit
    // started on. The cleaned name shows at once with a "saving" mark.
    patchRig([](rig::RigStatePatch& p) { p.profile = 3; }); // switched before Return
    EXPECT_EQ(shown().value("mark").toObject().value("state"), "saving");
    EXPECT_EQ(shown().value("mark").toObject().value("symbol"), "…");
    EXPECT_EQ(shown().value("tooltips").toArray().at(1), "Big Hit") << "shown at once";
    clock.advance(100);
    ASSERT_EQ(friendsBackend.callsTo("set_profile_name").size(), 1);
    EXPECT_EQ(friendsBackend.callsTo("set_profile_name")[0].params.value("p_slot"), 2);
    EXPECT_EQ(friendsBackend.callsTo("set_profile_name")[0].params.value("p_name"), "Big Hit");
    // After the reply, the capitals the double returned replace the typed name.
    EXPECT_EQ(shown().value("tooltips").toArray().at(1), "BIG HIT") << "as the backend stored it";
    EXPECT_EQ(shown().value("mark"), (QJsonObject{{"state", "saved"}, {"symbol", "✓"}, {"label", "Saved"}}));
    // The "saved" mark clears after 1500 ms.
    clock.advance(1500);
    EXPECT_EQ(shown().value("mark").toObject().value("state"), "idle");
    EXPECT_EQ(names.readCached(*profileNamesCacheKey("switch2", "SW2-000123", {}))->names[1], "BIG HIT")
        << "the cache follows";

    // Unchanged text saves nothing; a failure puts the name back.
    row.startEdit();
    row.endEdit();
    EXPECT_EQ(friendsBackend.callsTo("set_profile_name").size(), 1);
    // This edit saves to profile 3, now current. When it fails, slot 3 goes back to having no
    // name.
    friendsBackend.failures.insert("set_profile_name", FakeFriendsBackend::error("That rig isn't on your profile."));
    row.startEdit();
    row.editInput("Other");
    row.endEdit();
    clock.advance(100);
    EXPECT_EQ(shown().value("tooltips").toArray().at(2), QJsonValue::Null) << "profile 3 had no name";
    EXPECT_EQ(shown().value("mark").toObject().value("label"), "Not saved. Check your connection and try again.");
    // The failed mark is still there 3999 ms after the check and clears 1 ms later.
    clock.advance(3999);
    EXPECT_EQ(shown().value("mark").toObject().value("state"), "failed");
    clock.advance(1);
    EXPECT_EQ(shown().value("mark").toObject().value("state"), "idle");

    // Escape drops the edit.
    friendsBackend.failures.clear();
    row.startEdit();
    row.editInput("Dropped");
    // cancelEdit drops the input, so the endEdit that follows sends nothing and the count stays at
    // two.
    row.cancelEdit();
    row.endEdit();
    EXPECT_EQ(friendsBackend.callsTo("set_profile_name").size(), 2);
}

TEST_F(ProfileNameRowTest, ASaveThatEndsAfterTheRigChangedLeavesTheNewRigAlone) {
    claim();
    setRig(linkedRig());
    settle();
    // The save's reply takes 1000 ms. Before it arrives, stored is emptied and another rig is set.
    friendsBackend.latencies.insert("set_profile_name", 1000);
    TaskProbe<Status> saving(row.save(1, "Old rig"));
    stored = QJsonArray{};
    setRig(linkedRig(2));
    clock.advance(3000);
    ASSERT_TRUE(saving.done());
    ASSERT_TRUE(row.namesInUse());
    // The new rig's names come from its own, empty lookup; the late reply for the old rig is not
    // applied to them.
    EXPECT_EQ((*row.namesInUse())[0], std::nullopt);

    store.set("switch2_other", "kept");
    // Clearing the cache removes the profile-name keys but leaves other keys in the store.
    names.clearCache();
    EXPECT_FALSE(store.get(*profileNamesCacheKey("switch2", "SW2-000123", {})));
    EXPECT_EQ(store.get("switch2_other"), "kept");
}
