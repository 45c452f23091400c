/*
 * Builds what an administrator is asked to approve. message() writes the sentences about the
 * items, the deletion mode, the files the cleanup deletes and the commands it runs. details() puts
 * the same facts under separate keys and adds the message as "polkit.message". commands() makes
 * one display line per tool step; the message and the details escape those lines before showing
 * them, because commands() only quotes arguments.
 */
#include "RemovalApproval.h"

#include "helper/HelperLog.h"

namespace {

// Escapes before quoting, so the curly quotes added here are never altered by the escaping.
QString quoted(const QString& text) {
    return QStringLiteral("“") + helperlog::escapeForDisplay(text) + QStringLiteral("”");
}

// One quoted text per line, in the given order; an empty list gives an empty string.
QString quotedLines(const QStringList& texts) {
    QStringList lines;
    for (const QString& text : texts)
        lines.append(quoted(text));
    return lines.join(QLatin1Char('\n'));
}

// Same layout as quotedLines but unquoted; used for lines that already carry their own quoting,
// such as commands().
QString escapedLines(const QStringList& texts) {
    QStringList lines;
    for (const QString& text : texts)
        lines.append(helperlog::escapeForDisplay(text));
    return lines.join(QLatin1Char('\n'));
}

// What becomes of the items: the Trash, or gone for good.
QString modeSentence(const RemovalApproval& approval) {
    // Singular or plural wording follows the count of all items, not of the container items.
    const bool one = approval.items.size() == 1;
    // Permanent deletion covers every item, so whether some are in containers no longer matters.
    if (approval.mode == DeletionMode::deleteImmediately)
        return one ? QStringLiteral("It will be deleted for good, not moved to the Trash.")
                   : QStringLiteral("They will be deleted for good, not moved to the Trash.");
    if (approval.containerItems.isEmpty())
        return one ? QStringLiteral("It will be moved to the Trash.") : QStringLiteral("They will be moved to the Trash.");
    // Equal sizes are read as every item being a container item; with one item that is in a
    // container, this branch wins over the mixed case below.
    if (approval.containerItems.size() == approval.items.size())
        return one ? QStringLiteral("It is inside a container, so it will be deleted for good, not moved to the Trash.")
                   : QStringLiteral("They are inside containers, so they will be deleted for good, not moved to "
                                    "the Trash.");
    // Mixed case, for example 3 items with 1 in a container: "They will be moved to the Trash,
    // except this one, which is inside a container and will be deleted for good:" followed by that
    // one quoted path.
    const QString which = approval.containerItems.size() == 1
                              ? QStringLiteral("this one, which is inside a container and will be")
                              : QStringLiteral("these %1, which are inside containers and will be")
                                    .arg(approval.containerItems.size());
    return QStringLiteral("They will be moved to the Trash, except %1 deleted for good:\n%2")
        .arg(which, quotedLines(approval.containerItems));
}

} // namespace

QStringList RemovalApproval::commands() const {
    QStringList lines;
    for (const CleanupPlan::Step& step : cleanup.steps) {
        // A step with no tool produces no command line.
        if (step.tool.isEmpty())
            continue;
        QStringList words{step.tool};
        for (const QString& argument : step.arguments) {
            // Empty arguments and arguments with a space are quoted so they stay visible as one
            // word. For example, tool x with arguments {"-r", "a b", ""} becomes: x -r “a b” “”.
            const bool plain = !argument.isEmpty() && !argument.contains(QLatin1Char(' '));
            words.append(plain ? argument : QStringLiteral("“") + argument + QStringLiteral("”"));
        }
        lines.append(words.join(QLatin1Char(' ')));
    }
    return lines;
}

QString RemovalApproval::message() const {
    // The phrase is dropped only when both values are empty; if just one is empty, it still
    // appears with an empty slot.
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
        // The first arg() fills %1 with the count. The second call then fills the remaining lowest
        // markers, %2 and %3, in one pass, so text inside the application name or the paths is not
        // read as a marker.
        text = QStringLiteral("Authentication is required to remove these %1 items%2:\n%3\nEach is protected: it "
                              "belongs to the system or to another user, or it is a protected app or group "
                              "container (which may be the user’s own).")
                   .arg(items.size())
                   .arg(application, quotedLines(items));
    }
    text += QLatin1Char(' ') + modeSentence(*this);
    // The file and command sections are added only when the plan has entries of that kind, so a
    // plan with nothing to clean up adds neither section.
    const QStringList files = cleanup.files();
    if (!files.isEmpty()) {
        const QString removing = items.size() == 1 ? QStringLiteral("it") : QStringLiteral("them");
        const QString what = files.size() == 1 ? QStringLiteral("this file")
                                               : QStringLiteral("these %1 files").arg(files.size());
        text += QStringLiteral("\nRemoving %1 also deletes %2 that %3 registered:\n%4")
                    .arg(removing, what, quoted(applicationName), quotedLines(files));
    }
    const QStringList runs = commands();
    if (!runs.isEmpty()) {
        const QString what = runs.size() == 1 ? QStringLiteral("this command runs")
                                              : QStringLiteral("these %1 commands run").arg(runs.size());
        // The runs are escaped here because commands() quotes arguments but does not escape them.
        text += QStringLiteral("\nFirst, %1 as root to unregister what %2 registered:\n%3")
                    .arg(what, quoted(applicationName), escapedLines(runs));
    }
    return text;
}

QMap<QString, QString> RemovalApproval::details() const {
    QMap<QString, QString> details;
    // Single item goes under "item"; several go under "items", one per line, with "count" beside
    // them.
    if (items.size() == 1) {
        details.insert(QStringLiteral("item"), helperlog::escapeForDisplay(items.constFirst()));
    } else {
        details.insert(QStringLiteral("items"), escapedLines(items));
        details.insert(QStringLiteral("count"), QString::number(items.size()));
    }
    details.insert(QStringLiteral("mode"), rawValue(mode));
    // The application keys depend on the bundle path alone, so "application" can be present with
    // an empty name.
    if (!bundlePath.isEmpty()) {
        details.insert(QStringLiteral("application"), helperlog::escapeForDisplay(applicationName));
        details.insert(QStringLiteral("bundle"), helperlog::escapeForDisplay(bundlePath));
    }
    const QStringList files = cleanup.files();
    if (!files.isEmpty())
        details.insert(QStringLiteral("cleanup"), escapedLines(files));
    const QStringList runs = commands();
    if (!runs.isEmpty())
        details.insert(QStringLiteral("commands"), escapedLines(runs));
    // The full message is rebuilt here, so it shows the same files and commands as the keys above.
    details.insert(QStringLiteral("polkit.message"), message());
    return details;
}
