/*
 * Turns the single-instance role into a launch decision. Primary and alone launches go on to open
 * their window. A secondary launch hands over to the running copy and ends with status 0, or with
 * status 1 after refuse when that handover reports a failure.
 */
#include "LaunchGate.h"

#include "platform/SingleInstance.h"

#include <QMessageBox>
#include <QTextStream>

std::optional<int> LaunchGate::settle(const SingleInstance& instance) {
    switch (instance.role()) {
    case SingleInstance::Role::primary:
        return std::nullopt;
    case SingleInstance::Role::alone:
        if (!instance.aloneReason().isEmpty())
            QTextStream(stderr) << "Brivane Virur: " << instance.aloneReason() << ' '
                                << tr("It runs without looking for another copy of itself.") << '\n';
        return std::nullopt;
    case SingleInstance::Role::secondary:
        break;
    }
    const std::optional<QString> failure = instance.activateRunningInstance();
    if (!failure)
        return 0;
    refuse(*failure);
    return 1;
}

void LaunchGate::refuse(const QString& reason) {
    QTextStream(stderr) << "Brivane Virur: " << reason << '\n';
    QMessageBox alert(QMessageBox::Critical, tr("Brivane Virur"), tr("Brivane Virur cannot open."),
                      QMessageBox::Ok);
    alert.setObjectName(QStringLiteral("launchRefusal"));
    alert.setInformativeText(reason);
    // exec runs its own event loop, so refuse returns only after the user dismisses the alert.
    alert.exec();
}
