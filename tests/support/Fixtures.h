#pragma once

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace vorpin::test {

// A JSON table under tests/fixtures, shared with the page's tests (absolute: ccache makes
// __FILE__ relative).
inline QJsonObject readJsonFixture(const char* name) {
    QFile file(QStringLiteral(VORPIN_TEST_FIXTURES "/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace vorpin::test
