#pragma once

// Signing keys and signatures made at test time with the openssl tool; no key enters the repository.

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>

#include "platform/xpc/HelperConnector.h"

#include <sys/stat.h>
#include <unistd.h>

namespace testsigning {

// The group the tests install their programs set-group-id to and run their helpers in, as the install
// does with its own group: an id that no group of the machine has.
constexpr gid_t installGroup = 4000322;

// Installs the executable as the install does the application: owner root, the group, mode 2755.
inline bool installSetGroupId(const QString& executable) {
    const QByteArray path = QFile::encodeName(executable);
    return ::chown(path.constData(), 0, installGroup) == 0 && ::chmod(path.constData(), 02755) == 0;
}

// For a root test process that is itself the helper's caller: the effective group of an installed
// application, which HelperConnector::startIfSetGroupId then hands to the connector it forks. At the very
// start of main, before any thread runs.
inline bool actAsInstalledApplication() {
    return ::geteuid() == 0 && ::setresgid(gid_t(-1), installGroup, installGroup) == 0 &&
           HelperConnector::startIfSetGroupId();
}

// A raw connection to the socket at path as such a test process makes it, through its connector; -1 when
// none can be had.
inline int connectAsInstalledApplication(const QString& path) {
    int error = 0;
    return HelperConnector::connect(QFile::encodeName(path), &error);
}

// Starts helper in the group the tests install their callers set-group-id to, as its unit runs it.
inline void runInInstallGroup(QProcess& helper) {
    helper.setChildProcessModifier([] {
        if (::setresgid(installGroup, installGroup, installGroup) != 0)
            ::_exit(2);
    });
}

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
