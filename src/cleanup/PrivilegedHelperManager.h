#pragma once

#include "cleanup/AdminHelperState.h"
#include "model/AppRemovalFootprint.h"
#include "model/DeletionMode.h"
#include "model/RemovalResult.h"
#include "platform/ServiceManager.h"

#include <QCoroTask>
#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class SizeCalculator;
class XpcConnection;

// The application's side of the admin helper: registers it as a system service, reports its state and
// holds the one connection to it. Confined to the main thread.
class PrivilegedHelperManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(AdminHelperState state READ state NOTIFY stateChanged)
    Q_PROPERTY(QString detailMessage READ detailMessage NOTIFY detailMessageChanged)
    Q_PROPERTY(bool isWorking READ isWorking NOTIFY isWorkingChanged)

public:
    struct Options {
        QString socketPath;          // empty: the system socket of the helper's service
        ServiceManager::Tools tools; // the service manager's tools
    };
    using ProgressCallback = std::function<void(double fraction, const QString& itemName)>;

    explicit PrivilegedHelperManager(std::shared_ptr<SizeCalculator> sizeCalculator,
                                     QObject* parent = nullptr);
    PrivilegedHelperManager(std::shared_ptr<SizeCalculator> sizeCalculator, Options options,
                            QObject* parent = nullptr);
    ~PrivilegedHelperManager() override;

    AdminHelperState state() const { return m_state; }
    QString detailMessage() const { return m_detailMessage; }
    bool isWorking() const { return m_isWorking; }

    QCoro::Task<> refreshStatus();
    QCoro::Task<> toggleHelper();
    QCoro::Task<> enableHelper();
    QCoro::Task<> disableHelper();
    QString helperActionTitle() const;
    void openLoginItemsSettings();

    // The cached connection, created on first use.
    std::shared_ptr<XpcConnection> helperConnection();
    // The user the helper runs as, or the empty string on any failure.
    QCoro::Task<QString> validateConnection();

    QCoro::Task<RemovalResult> removeProtectedItems(QList<QUrl> urls, AppRemovalFootprint footprint,
                                                    DeletionMode mode, ProgressCallback progress = {});
    QCoro::Task<std::pair<bool, QString>> removeItem(QUrl url, DeletionMode mode,
                                                     std::optional<QByteArray> footprintData);
    // Asks the helper to have the removal of all these items approved at once, so that an uninstall
    // asks the administrator once; the pair is the helper's (success, message), as for removeItem.
    QCoro::Task<std::pair<bool, QString>> approveItems(QList<QUrl> urls, DeletionMode mode,
                                                       std::optional<QByteArray> footprintData);
    static QList<QUrl> planHelperRemovalPaths(const QList<QUrl>& urls, bool deepestFirst);
    static QString helperFailureMessage(const QString& message);

Q_SIGNALS:
    void stateChanged();
    void detailMessageChanged();
    void isWorkingChanged();

private:
    ServiceManager service() const;
    void setState(const AdminHelperState& state);
    void setDetailMessage(const QString& message);
    void setIsWorking(bool value);
    void dropConnection(const std::weak_ptr<XpcConnection>& connection);
    QCoro::Task<std::pair<bool, QString>> send(QString selector, QVariantMap arguments);

    std::shared_ptr<SizeCalculator> m_sizeCalculator;
    Options m_options;
    AdminHelperState m_state = AdminHelperState::checking();
    QString m_detailMessage;
    bool m_isWorking = false;
    std::shared_ptr<XpcConnection> m_connection;
};
