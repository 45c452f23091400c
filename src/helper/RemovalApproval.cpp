#include "RemovalApproval.h"

#include "helper/HelperLog.h"

namespace {

QString quoted(const QString& text) {
    return QStringLiteral("“") + helperlog::escapeForDisplay(text) + QStringLiteral("”");
}

QString quotedLines(const QStringList& texts) {
    QStringList lines;
    for (const QString& text : texts)
        lines.append(quoted(text));
    return lines.join(QLatin1Char('\n'));
}

QString escapedLines(const QStringList& texts) {
    QStringList lines;
    for (const QString& text : texts)
        lines.append(helperlog::escapeForDisplay(text));
    return lines.join(QLatin1Char('\n'));
}

} // namespace

QString RemovalApproval::message() const {
    const QString application =
        applicationName.isEmpty() && bundlePath.isEmpty()
            ? QString()
            : QStringLiteral(" while uninstalling %1 (%2)")
                  .arg(quoted(applicationName), helperlog::escapeForDisplay(bundlePath));
    QString text;
    if (items.size() == 1) {
        text = QStringLiteral("Authentication is required to remove %1%2. It is protected: it belongs to the "
                              "system or to another user, or it is a protected app or group container (which "
                              "may be the user’s own).")
                   .arg(quoted(items.constFirst()), application);
    } else {
        text = QStringLiteral("Authentication is required to remove these %1 items%2:\n%3\nEach is protected: it "
                              "belongs to the system or to another user, or it is a protected app or group "
                              "container (which may be the user’s own).")
                   .arg(items.size())
                   .arg(application, quotedLines(items));
    }
    const QStringList files = cleanup.files();
    if (!files.isEmpty()) {
        const QString removing = items.size() == 1 ? QStringLiteral("it") : QStringLiteral("them");
        const QString what = files.size() == 1 ? QStringLiteral("this file")
                                               : QStringLiteral("these %1 files").arg(files.size());
        text += QStringLiteral("\nRemoving %1 also removes %2 that %3 registered:\n%4")
                    .arg(removing, what, quoted(applicationName), quotedLines(files));
    }
    return text;
}

QMap<QString, QString> RemovalApproval::details() const {
    QMap<QString, QString> details;
    if (items.size() == 1) {
        details.insert(QStringLiteral("item"), helperlog::escapeForDisplay(items.constFirst()));
    } else {
        details.insert(QStringLiteral("items"), escapedLines(items));
        details.insert(QStringLiteral("count"), QString::number(items.size()));
    }
    if (!bundlePath.isEmpty()) {
        details.insert(QStringLiteral("application"), helperlog::escapeForDisplay(applicationName));
        details.insert(QStringLiteral("bundle"), helperlog::escapeForDisplay(bundlePath));
    }
    const QStringList files = cleanup.files();
    if (!files.isEmpty())
        details.insert(QStringLiteral("cleanup"), escapedLines(files));
    QStringList commands;
    for (const CleanupPlan::Step& step : cleanup.steps) {
        if (!step.tool.isEmpty())
            commands.append((QStringList{step.tool} + step.arguments).join(QLatin1Char(' ')));
    }
    if (!commands.isEmpty())
        details.insert(QStringLiteral("commands"), escapedLines(commands));
    details.insert(QStringLiteral("polkit.message"), message());
    return details;
}
