#pragma once

#include "model/InstalledApp.h"

#include <QAbstractListModel>

// The sidebar's rows: one per application, in the given order. A new list with the same applications
// in the same order (a size filled in, leftovers found) updates the changed rows in place; any other
// list resets the model.
class AppListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        IdRole = Qt::UserRole + 1, // QString: the application's id
        AppRole,                   // InstalledApp: the whole record, as the row delegate paints it
    };

    explicit AppListModel(QObject* parent = nullptr);

    void setApps(const SharedApps& apps);
    const SharedApps& apps() const { return m_apps; }
    const InstalledApp& app(int row) const { return m_apps.at(row); }
    // The row of the application with this id, or -1.
    int row(const QString& id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    SharedApps m_apps;
};
