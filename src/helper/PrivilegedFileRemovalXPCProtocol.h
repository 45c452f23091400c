#pragma once

#include <QString>

// The one interface the helper exports, shared by the helper and the application. Selectors, argument
// and reply keys and failure codes travel as these exact strings.
struct PrivilegedFileRemovalXPCProtocol {
    static inline const QString machServiceName = QStringLiteral("com.brivane.Virur.PrivilegedHelper");
    static inline const QString daemonPropertyListName = machServiceName + QStringLiteral(".plist");
    static inline const QString socketPath = QStringLiteral("/run/com.brivane.Virur.PrivilegedHelper.socket");

    static inline const QString validateConnectionSelector = QStringLiteral("validateConnectionWithReply:");
    static inline const QString removeItemSelector =
        QStringLiteral("removeItemAtPath:deletionModeRawValue:footprintData:withReply:");
    // The approval of an uninstall's protected items, asked once before they are removed one by one.
    // Arguments: "paths" (array of 1 to maximumApprovedItems strings), "deletionModeRawValue" and
    // "footprintData" (absent when there is none) as for the removal. The helper checks every path as a
    // removal would, asks the administrator once about those that passed (their canonical paths, how
    // they go, the application read from its bundle, every file and command of its cleanup; only the
    // application's own items when there are any, the others being left to questions of their own) and
    // replies "success" and "message". After a success, each removal request on the same connection for
    // one of those canonical paths, with the same mode and footprint data, made within ten minutes, is
    // carried out without a further question, once per path, while the item approved (its device and
    // inode) is still the one there; the approved cleanup runs with the first of them. Any other removal
    // is asked about on its own. A new approval request replaces the previous approval.
    static inline const QString approveRemovalSelector =
        QStringLiteral("approveRemovalOfItemsAtPaths:deletionModeRawValue:footprintData:withReply:");
    static constexpr int maximumApprovedItems = 1000;

    // Arguments of the removal; the footprint key is absent when there is no footprint.
    static inline const QString pathKey = QStringLiteral("path");
    static inline const QString deletionModeRawValueKey = QStringLiteral("deletionModeRawValue");
    static inline const QString footprintDataKey = QStringLiteral("footprintData");
    static inline const QString pathsKey = QStringLiteral("paths");

    // Reply values.
    static inline const QString userNameKey = QStringLiteral("userName");
    static inline const QString successKey = QStringLiteral("success");
    static inline const QString messageKey = QStringLiteral("message");

    // Failure codes: reply messages that the application maps to its own texts.
    static inline const QString protectedAppContainerBusy =
        QStringLiteral("brivane.helper.failure.protectedAppContainerBusy");
    static inline const QString protectedAppContainerRemovalFailed =
        QStringLiteral("brivane.helper.failure.protectedAppContainerRemovalFailed");
    static inline const QString protectedGroupContainerBusy =
        QStringLiteral("brivane.helper.failure.protectedGroupContainerBusy");
    static inline const QString protectedGroupContainerRemovalFailed =
        QStringLiteral("brivane.helper.failure.protectedGroupContainerRemovalFailed");
    static inline const QString trashUnavailable = QStringLiteral("brivane.helper.failure.trashUnavailable");
};
