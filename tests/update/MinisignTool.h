#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Keys and signatures made by the real minisign tool at test time: nothing secret is kept in the
// tree, and the verifier is held to what the tool itself writes.
class MinisignTool {
public:
    explicit MinisignTool(const QString& name = QStringLiteral("key")) : name_(name) {
        run({QStringLiteral("-G"), QStringLiteral("-W"), QStringLiteral("-p"), path(name_ + ".pub"),
             QStringLiteral("-s"), path(name_ + ".sec")});
    }

    QString folder() const { return dir_.path(); }
    QString path(const QString& file) const { return dir_.filePath(file); }
    QByteArray publicKeyFile() const { return read(path(name_ + ".pub")); }
    // The build setting's form: Base64 text of the two-line public key file.
    QString publicKeySetting() const { return QString::fromLatin1(publicKeyFile().toBase64()); }

    QString write(const QString& file, const QByteArray& content) const {
        QFile out(path(file));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(content);
        return out.fileName();
    }

    // The .minisig text for the file; legacy signs the file itself instead of its BLAKE2b hash.
    QByteArray sign(const QString& file, const QString& trustedComment = QStringLiteral("timestamp:1 file:package"),
                    bool legacy = false) const {
        const QString signature = file + QStringLiteral(".minisig");
        QStringList args{QStringLiteral("-S"),
                         QStringLiteral("-s"),
                         path(name_ + ".sec"),
                         QStringLiteral("-m"),
                         file,
                         QStringLiteral("-t"),
                         trustedComment,
                         QStringLiteral("-x"),
                         signature};
        if (legacy)
            args << QStringLiteral("-l");
        run(args);
        return read(signature);
    }

    static QByteArray read(const QString& file) {
        QFile in(file);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly)) << file.toStdString();
        return in.readAll();
    }

private:
    void run(const QStringList& args) const {
        QProcess tool;
        tool.setWorkingDirectory(dir_.path());
        tool.start(QStringLiteral("minisign"), args);
        tool.closeWriteChannel();
        ASSERT_TRUE(tool.waitForFinished(20000)) << "minisign did not run (scripts/setup.sh installs it)";
        ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    }

    QTemporaryDir dir_;
    QString name_;
};
