#pragma once

#include "cleanup/ProtectedFileIssue.h"

#include <QList>
#include <QStringList>
#include <QUrl>

#include <optional>

// The outcome of one inspection: every item inspected, and the protected ones among them, in path order.
struct UninstallPreflight {
    QList<QUrl> inspectedURLs;
    QList<ProtectedFileIssue> protectedItems;

    // No inspected and no protected items; made once and shared.
    static const UninstallPreflight& empty();

    QString preflightSummary() const;
    // "<name>: <reasons>" per protected item.
    QStringList protectedItemDescriptions() const;
    QString helperRequiredMessage(const std::optional<QString>& detail) const;
    bool hasSandboxContainerItems() const;

    friend bool operator==(const UninstallPreflight&, const UninstallPreflight&) = default;
};
