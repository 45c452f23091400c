#include "AppSettings.h"

#include "model/StandardizedPath.h"

#include <QSet>

#include <algorithm>

namespace {

void sortByCodePoint(QStringList& paths) {
    std::sort(paths.begin(), paths.end(),
              [](const QString& a, const QString& b) { return a.toUcs4() < b.toUcs4(); });
}

} // namespace

AppSettings::AppSettings(std::shared_ptr<UserDefaults> defaults, const QStringList& arguments,
                         QObject* parent)
    : QObject(parent)
    , m_defaults(std::move(defaults)) {
    applyUITestOverrides(arguments);

    const QVariant mode = m_defaults->value(deletionModeKey);
    if (mode.typeId() == QMetaType::QString && mode.toString() == rawValue(DeletionMode::deleteImmediately))
        m_deletionMode = DeletionMode::deleteImmediately;
    m_showSystemApps = loadFlag(showSystemAppsKey);
    m_hasCompletedOnboarding = loadFlag(hasCompletedOnboardingKey);

    const QVariant stored = m_defaults->value(excludedLeftoverPathsKey);
    if (stored.typeId() == QMetaType::QVariantList) {
        const QVariantList elements = stored.toList();
        const bool allStrings = std::all_of(elements.begin(), elements.end(), [](const QVariant& v) {
            return v.typeId() == QMetaType::QString;
        });
        if (allStrings) {
            for (const QVariant& element : elements)
                m_excludedLeftoverPaths.append(standardizedPath(element.toString()));
            sortByCodePoint(m_excludedLeftoverPaths);
        }
    }
}

void AppSettings::applyUITestOverrides(const QStringList& arguments) {
    if (arguments.contains(QStringLiteral("UITEST_RESET_SETTINGS"))) {
        for (const QString& key :
             {deletionModeKey, showSystemAppsKey, hasCompletedOnboardingKey, excludedLeftoverPathsKey})
            m_defaults->removeValue(key);
    }
    if (arguments.contains(QStringLiteral("UITEST_COMPLETE_ONBOARDING")))
        m_defaults->setValue(hasCompletedOnboardingKey, true);
}

// A stored Boolean, or a number that is exactly 0 or 1; anything else is false.
bool AppSettings::loadFlag(const QString& key) const {
    const QVariant value = m_defaults->value(key);
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return value.toDouble() == 1.0;
    default:
        return false;
    }
}

void AppSettings::setDeletionMode(DeletionMode mode) {
    m_deletionMode = mode;
    Q_EMIT deletionModeChanged();
    m_defaults->setValue(deletionModeKey, rawValue(mode));
}

void AppSettings::setShowSystemApps(bool value) {
    m_showSystemApps = value;
    Q_EMIT showSystemAppsChanged();
    m_defaults->setValue(showSystemAppsKey, value);
}

void AppSettings::setHasCompletedOnboarding(bool value) {
    m_hasCompletedOnboarding = value;
    Q_EMIT hasCompletedOnboardingChanged();
    m_defaults->setValue(hasCompletedOnboardingKey, value);
}

void AppSettings::setExcludedLeftoverPaths(const QStringList& paths) {
    m_excludedLeftoverPaths = paths;
    Q_EMIT excludedLeftoverPathsChanged();
    m_defaults->setValue(excludedLeftoverPathsKey, QVariant(paths));
}

void AppSettings::addExcludedLeftoverPaths(const QStringList& paths) {
    QStringList added;
    // An empty string would otherwise standardize to the current folder.
    for (const QString& path : paths) {
        if (!path.isEmpty())
            added.append(standardizedPath(path));
    }
    if (added.isEmpty())
        return;
    const QSet<QString> unique =
        QSet<QString>(m_excludedLeftoverPaths.begin(), m_excludedLeftoverPaths.end()) |
        QSet<QString>(added.begin(), added.end());
    QStringList merged(unique.begin(), unique.end());
    sortByCodePoint(merged);
    setExcludedLeftoverPaths(merged);
}

void AppSettings::removeExcludedLeftoverPath(const QString& path) {
    const QString standardized = standardizedPath(path);
    QStringList remaining = m_excludedLeftoverPaths;
    remaining.removeAll(standardized);
    setExcludedLeftoverPaths(remaining);
}
