#include "AppListModel.h"

#include "views/main/AppRowDelegate.h"

AppListModel::AppListModel(QObject* parent)
    : QAbstractListModel(parent) {}

void AppListModel::setApps(const SharedApps& apps) {
    // Many signals pass the list the model already holds.
    if (apps.isSharedWith(m_apps))
        return;
    bool sameOrder = apps.size() == m_apps.size();
    for (qsizetype i = 0; sameOrder && i < apps.size(); ++i)
        sameOrder = apps.at(i).sharesValueWith(m_apps.at(i)) || apps.at(i)->id == m_apps.at(i)->id;
    if (!sameOrder) {
        beginResetModel();
        m_apps = apps;
        endResetModel();
        return;
    }
    QList<int> changed;
    // Records that copies still share are unchanged: only the edited ones are compared.
    for (qsizetype i = 0; i < apps.size(); ++i)
        if (!apps.at(i).sharesValueWith(m_apps.at(i)) && !apps.at(i)->drawsAs(m_apps.at(i)))
            changed << int(i);
    m_apps = apps;
    for (int i : changed)
        Q_EMIT dataChanged(index(i), index(i));
}

// Asked once per publication, which compares every row anyway: an index by identifier cost more to
// build with each new list than the search it saved.
int AppListModel::row(const QString& id) const {
    return int(indexOfID(m_apps, id));
}

int AppListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_apps.size());
}

QVariant AppListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_apps.size())
        return {};
    const InstalledApp& app = m_apps.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return app.name;
    case Qt::AccessibleDescriptionRole: {
        // What the caption line shows, in its order.
        const AppRowDelegate::Caption caption = AppRowDelegate::caption(app);
        QStringList parts;
        if (caption.version)
            parts << *caption.version;
        //: Read out in the sidebar in place of an application's size while it is computed.
        parts << caption.size.value_or(tr("Calculating size"));
        parts << caption.leftovers;
        return parts.join(QStringLiteral(", "));
    }
    case IdRole:
        return app.id;
    case AppRole:
        return QVariant::fromValue(app);
    default:
        return {};
    }
}

Qt::ItemFlags AppListModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren
                           : Qt::NoItemFlags;
}
