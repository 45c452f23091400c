#pragma once

// Signing keys and signatures made at test time with the openssl tool; no key enters the repository.

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>

namespace testsigning {

struct Identity {
    QString key;
    QString certificate;
};

inline bool runOpenssl(const QStringList& arguments, QByteArray* output = nullptr) {
    QProcess process;
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qWarning("openssl %s failed: %s", qPrintable(arguments.join(QLatin1Char(' '))),
                 process.readAllStandardError().constData());
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}

// A self-signed certificate, or one issued by issuer when given.
inline std::optional<Identity> makeIdentity(const QString& folder, const QString& name,
                                            const std::optional<Identity>& issuer = std::nullopt) {
    const Identity identity{folder + QLatin1Char('/') + name + QStringLiteral(".key.pem"),
                            folder + QLatin1Char('/') + name + QStringLiteral(".cert.pem")};
    const QString subject = QStringLiteral("/CN=Brivane Test ") + name;
    if (!issuer) {
        if (!runOpenssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                         "-nodes", "-keyout", identity.key, "-out", identity.certificate, "-subj", subject,
                         "-days", "2"}))
            return std::nullopt;
        return identity;
    }
    const QString request = folder + QLatin1Char('/') + name + QStringLiteral(".csr");
    if (!runOpenssl({"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                     "-keyout", identity.key, "-out", request, "-subj", subject}) ||
        !runOpenssl({"x509", "-req", "-in", request, "-CA", issuer->certificate, "-CAkey", issuer->key,
                     "-set_serial", "2", "-days", "2", "-out", identity.certificate}))
        return std::nullopt;
    return identity;
}

// Writes "<executable>.sig": a detached DER CMS signature over the executable's bytes.
inline bool signExecutable(const QString& executable, const Identity& identity, const QString& chain = {}) {
    QStringList arguments = {"cms",       "-sign",    "-binary", "-outform",           "DER",
                             "-in",       executable, "-signer", identity.certificate, "-inkey",
                             identity.key};
    if (!chain.isEmpty())
        arguments << QStringLiteral("-certfile") << chain;
    arguments << QStringLiteral("-out") << executable + QStringLiteral(".sig");
    return runOpenssl(arguments);
}

inline bool copyExecutable(const QString& source, const QString& destination) {
    QFile::remove(destination);
    return QFile::copy(source, destination) &&
           QFile::setPermissions(destination, QFile::permissions(source) | QFileDevice::ExeOwner);
}

} // namespace testsigning
