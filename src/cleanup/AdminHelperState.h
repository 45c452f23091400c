#pragma once

#include <QMetaType>
#include <QString>

// The admin helper's state as the settings and the uninstall flow show it.
struct AdminHelperState {
    enum class Case { unavailable, checking, notRegistered, requiresApproval, enabled };

    Case kind = Case::checking;
    QString message; // why the helper is unavailable; empty for the other cases

    static AdminHelperState unavailable(const QString& message) { return {Case::unavailable, message}; }
    static AdminHelperState checking() { return {Case::checking, {}}; }
    static AdminHelperState notRegistered() { return {Case::notRegistered, {}}; }
    static AdminHelperState requiresApproval() { return {Case::requiresApproval, {}}; }
    static AdminHelperState enabled() { return {Case::enabled, {}}; }

    QString statusText() const;

    friend bool operator==(const AdminHelperState&, const AdminHelperState&) = default;
};

Q_DECLARE_METATYPE(AdminHelperState)
