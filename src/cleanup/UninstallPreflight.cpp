/*
 * Turns an inspection's protected items into the texts shown before an uninstall: a one-line
 * summary chosen by which kinds of protection occur, one line per item, and a combined helper
 * prompt built from both plus an optional detail. The flags are derived from protectedItems on
 * each call, so nothing needs updating when the list changes.
 */
#include "UninstallPreflight.h"

#include <QCoreApplication>

#include <algorithm>

const UninstallPreflight& UninstallPreflight::empty() {
    // A function-local static is built once on first use, with thread-safe initialization, and
    // lives until the program ends.
    static const UninstallPreflight value;
    return value;
}

QString UninstallPreflight::preflightSummary() const {
    const auto any = [this](auto&& property) {
        return std::any_of(protectedItems.cbegin(), protectedItems.cend(), property);
    };
    const bool rootOwned = any([](const ProtectedFileIssue& item) { return item.isRootOwned(); });
    const bool appStore = any([](const ProtectedFileIssue& item) { return item.isAppStoreManaged; });
    const bool container = hasSandboxContainerItems();

    // Cases are tried from the broadest to the narrowest: an empty list, container items mixed
    // with root-owned or store-managed ones, containers alone, root-owned and store-managed
    // together, store-managed alone; the last text is used for anything else.
    if (protectedItems.isEmpty())
        //: Uninstall preflight success summary
        return QCoreApplication::translate("UninstallPreflight",
                                           "No elevated privileges are required for the selected files.");
    if (container && (rootOwned || appStore))
        //: Uninstall preflight summary for mixed protected content
        return QCoreApplication::translate(
            "UninstallPreflight",
            "Administrator access is required because the selected files include protected app data.");
    if (container)
        //: Uninstall preflight summary for sandbox containers
        return QCoreApplication::translate("UninstallPreflight",
                                           "Administrator access is required because some selected files are "
                                           "inside a protected sandbox container.");
    if (rootOwned && appStore)
        //: Uninstall preflight summary for root-owned App Store apps
        return QCoreApplication::translate("UninstallPreflight",
                                           "Administrator access is required because this app is owned by "
                                           "root and managed by the App Store.");
    if (appStore)
        //: Uninstall preflight summary for App Store apps
        return QCoreApplication::translate(
            "UninstallPreflight",
            "Administrator access is required because this app is managed by the App Store.");
    //: Uninstall preflight summary for root-owned files
    return QCoreApplication::translate(
        "UninstallPreflight",
        "Administrator access is required because some selected files are owned by root.");
}

QStringList UninstallPreflight::protectedItemDescriptions() const {
    QStringList lines;
    for (const ProtectedFileIssue& item : protectedItems)
        lines << item.url.fileName() + QStringLiteral(": ") + item.protectionReasons();
    return lines;
}

// Blocks are separated by a blank line: summary, the helper prompt, the item lines joined by
// newlines (skipped when there are none), and the detail when given and non-empty. Example: one
// root-owned item and no detail gives three blocks.
QString UninstallPreflight::helperRequiredMessage(const std::optional<QString>& detail) const {
    QStringList blocks{
        preflightSummary(),
        //: Prompt to install helper before uninstalling protected apps
        QCoreApplication::translate("UninstallPreflight", "Enable Admin Helper in Settings, then try again."),
    };
    const QStringList lines = protectedItemDescriptions();
    if (!lines.isEmpty())
        blocks << lines.join(QLatin1Char('\n'));
    if (detail && !detail->isEmpty())
        blocks << *detail;
    return blocks.join(QStringLiteral("\n\n"));
}

bool UninstallPreflight::hasSandboxContainerItems() const {
    return std::any_of(protectedItems.cbegin(), protectedItems.cend(),
                       [](const ProtectedFileIssue& item) { return item.sandboxContainerKind.has_value(); });
}
