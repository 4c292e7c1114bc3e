// The curve editor fed by the rig: a new connection or profile resets it, hold and a lost link
// disable it, and "Apply to device" writes the capped curve to the active profile.
#include "CurveEditorFixture.h"

#include "rig/RigFrames.h"

namespace vorpin::test {
namespace {

using profiles::Curve;

class CurveEditorLinkTest : public CurveEditorRigTest {
protected:
    // Both helpers change the rig state through patches, as the rig's own reports would.
    void showProfile(int profile, const Curve& curve) {
        rig::RigStatePatch patch;
        patch.profile = profile;
        patch.customCurve = curve;
        setState(patch);
    }
    void disconnect() {
        rig::RigStatePatch patch;
        patch.connected = false;
        setState(patch);
    }
    // apply() gets 5 s of virtual time for its writes; if it has not finished by then, the result
    // counts as false.
    bool apply() {
        const auto applied = start(curveLink.apply());
        clock.advance(5000);
        return applied->value_or(false);
    }
};

TEST_F(CurveEditorLinkTest, ANewConnectionDiscardsUnappliedEdits) {
    const Curve reported{{420, 0}, {460, 20}, {480, 40}};
    linkAndReport();
    showProfile(2, reported);
    editor.start();
    editor.addPoint();
    ASSERT_EQ(editor.curve().size(), 4);

    // Only a new connection or a different profile resets the editor; a repeated report does not.
    showProfile(2, reported); // the same report again leaves the edit alone
    EXPECT_EQ(editor.curve().size(), 4);

    disconnect();
    EXPECT_TRUE(editor.toJson()[QStringLiteral("disabled")].toBool());
    EXPECT_EQ(editor.curve().size(), 4) << "losing the link alone discards nothing";
    // Relinking and then reporting the same curve replaces the unapplied edit.
    link();
    showProfile(2, reported);
    EXPECT_EQ(editor.curve(), reported) << "the next connection starts from the rig's curve";
    EXPECT_FALSE(editor.edited());
}

TEST_F(CurveEditorLinkTest, HoldDisablesEditing) {
    linkAndReport();
    editor.start();
    EXPECT_FALSE(editor.toJson()[QStringLiteral("disabled")].toBool());
    rig::RigStatePatch hold;
    hold.holdActive = true;
    setState(hold);
    EXPECT_TRUE(editor.toJson()[QStringLiteral("disabled")].toBool());
    EXPECT_FALSE(apply());
}

TEST_F(CurveEditorLinkTest, ApplyWritesTheCurveToTheActiveProfile) {
    linkAndReport();
    // An empty reported curve makes the editor start from its own points, listed in the comment
    // below.
    showProfile(3, {});
    editor.start();
    editor.addPoint(); // (400, 0), (450, 15), (450, 53)
    const int before = int(transport.writtenFrames().size());
    EXPECT_TRUE(apply());
    const QList<QByteArray> sent = transport.writtenFrames().mid(before);
    // The frames for profile 3 that are expected among the new writes are built from the editor's
    // current curve.
    const auto [head, tail] = rig::curveFrames(3, editor.curve());
    EXPECT_TRUE(sent.contains(head));
    EXPECT_TRUE(sent.contains(tail));
    EXPECT_EQ(state().customCurve, editor.curve());
    EXPECT_TRUE(editor.edited()) << "later reports still leave the applied work alone";

    // With one segment too steep, apply returns false and writes nothing.
    editor.insertAt(2, 640); // far too steep
    const int afterFirst = int(transport.writtenFrames().size());
    EXPECT_FALSE(apply());
    EXPECT_EQ(transport.writtenFrames().size(), afterFirst) << "nothing sent while a segment is too steep";
}

} // namespace
} // namespace vorpin::test
