/*
 * Gives tests a gtest assertion that compares only the fields named in a JSON expectation with the
 * full patch of a rig record, and reports the actual values of any mismatched fields.
 */
#pragma once

#include "rig/RigState.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace vorpin::test {

// Checks the named fields of a record against a JSON text such as {"heating":true,"countdown":30}.
inline ::testing::AssertionResult hasFields(const rig::RigState& state, const char* expectedJson) {
    const QJsonObject expected = QJsonDocument::fromJson(expectedJson).object();
    if (expected.isEmpty())
        return ::testing::AssertionFailure() << "bad expectation " << expectedJson;
    const QJsonObject actual = rig::toJson(rig::fullPatch(state));
    QJsonObject differing;
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        // A key absent from the record reads as undefined and so counts as differing. Invalid
        // expectation JSON yields an empty object, which is rejected above.
        if (actual.value(it.key()) != it.value())
            differing.insert(it.key(), actual.value(it.key()));
    }
    if (differing.isEmpty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected " << expectedJson << "\n  but has "
                                         << QJsonDocument(differing).toJson(QJsonDocument::Compact).toStdString();
}

} // namespace vorpin::test
