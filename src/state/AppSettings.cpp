#include "AppSettings.h"

#include "model/StandardizedPath.h"

#include <QSet>

#include <algorithm>

namespace {

void sortByCodePoint(QStringList& paths) {
    std::sort(paths.begin(), paths.end(),
              [](const QString& a, const QString& b) { return a.toUcs4() < b.toUcs4(); });
}

// The exclusion list as loading reads a stored value: an array of strings, standardized and sorted;
// anything else is the empty list.
QStringList exclusionsFrom(const QVariant& stored) {
    if (stored.typeId() == QMetaType::QStringList)
        return exclusionsFrom(QVariant(QVariantList(stored.toList())));
    if (stored.typeId() != QMetaType::QVariantList)
        return {};
    const QVariantList elements = stored.toList();
    const bool allStrings = std::all_of(elements.begin(), elements.end(),
                                        [](const QVariant& v) { return v.typeId() == QMetaType::QString; });
    if (!allStrings)
        return {};
    QStringList paths;
    for (const QVariant& element : elements)
        paths.append(standardizedPath(element.toString()));
    sortByCodePoint(paths);
    return paths;
}

QStringList withAdded(const QStringList& current, const QStringList& added) {
    const QSet<QString> unique =
        QSet<QString>(current.begin(), current.end()) | QSet<QString>(added.begin(), added.end());
    QStringList merged(unique.begin(), unique.end());
    sortByCodePoint(merged);
    return merged;
}

QStringList without(QStringList paths, const QString& removed) {
    paths.removeAll(removed);
    return paths;
}

} // namespace

AppSettings::AppSettings(std::shared_ptr<UserDefaults> defaults, const QStringList& arguments,
                         QObject* parent)
    : QObject(parent)
    , m_defaults(std::move(defaults)) {
    bool reset = false;
    bool completeOnboarding = false;
    applyUITestOverrides(arguments, reset, completeOnboarding);
    // The overrides' writes may still be under way: what they write is what is loaded here.
    if (reset) {
        m_hasCompletedOnboarding = completeOnboarding;
        return;
    }

    const QVariant mode = m_defaults->value(deletionModeKey);
    if (mode.typeId() == QMetaType::QString && mode.toString() == rawValue(DeletionMode::deleteImmediately))
        m_deletionMode = DeletionMode::deleteImmediately;
    m_showSystemApps = loadFlag(showSystemAppsKey);
    m_hasCompletedOnboarding = completeOnboarding || loadFlag(hasCompletedOnboardingKey);
    m_excludedLeftoverPaths = exclusionsFrom(m_defaults->value(excludedLeftoverPathsKey));
}

AppSettings::~AppSettings() {
    m_defaults->waitForPendingChanges();
}

void AppSettings::applyUITestOverrides(const QStringList& arguments, bool& reset, bool& completeOnboarding) {
    reset = arguments.contains(QStringLiteral("UITEST_RESET_SETTINGS"));
    completeOnboarding = arguments.contains(QStringLiteral("UITEST_COMPLETE_ONBOARDING"));
    if (reset) {
        for (const QString& key :
             {deletionModeKey, showSystemAppsKey, hasCompletedOnboardingKey, excludedLeftoverPathsKey})
            write({key, QVariant()});
    }
    if (completeOnboarding)
        write({hasCompletedOnboardingKey, true});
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

void AppSettings::write(UserDefaults::Edit edit) {
    const bool exclusions = edit.key == excludedLeftoverPathsKey;
    // A plain assignment is stored as given; only the list edits take the stored result back.
    const bool takeBack = exclusions && edit.transform;
    if (exclusions) {
        ++m_exclusionEditsUnderWay;
        m_lastExclusionEditTakesBack = takeBack;
    }
    m_defaults->applyLater({std::move(edit)}, [this, exclusions](const UserDefaults::Outcome& outcome) {
        // On the store's thread; the destructor waits for it, so this object still exists.
        QMetaObject::invokeMethod(
            this,
            [this, exclusions, outcome] {
                if (outcome.failure) {
                    Q_EMIT saveFailed(
                        tr("Your settings could not be saved: %1 The settings file was left as it was.")
                            .arg(*outcome.failure));
                }
                if (!exclusions || --m_exclusionEditsUnderWay > 0 || outcome.failure ||
                    !m_lastExclusionEditTakesBack)
                    return;
                const QStringList stored = exclusionsFrom(outcome.values.value(excludedLeftoverPathsKey));
                if (stored != m_excludedLeftoverPaths) {
                    m_excludedLeftoverPaths = stored;
                    Q_EMIT excludedLeftoverPathsChanged();
                }
            },
            Qt::QueuedConnection);
    });
}

void AppSettings::setDeletionMode(DeletionMode mode) {
    m_deletionMode = mode;
    Q_EMIT deletionModeChanged();
    write({deletionModeKey, rawValue(mode)});
}

void AppSettings::setShowSystemApps(bool value) {
    m_showSystemApps = value;
    Q_EMIT showSystemAppsChanged();
    write({showSystemAppsKey, value});
}

void AppSettings::setHasCompletedOnboarding(bool value) {
    m_hasCompletedOnboarding = value;
    Q_EMIT hasCompletedOnboardingChanged();
    write({hasCompletedOnboardingKey, value});
}

void AppSettings::setExcludedLeftoverPaths(const QStringList& paths) {
    assignExcludedLeftoverPaths(paths);
    write({excludedLeftoverPathsKey, QVariant(paths)});
}

void AppSettings::assignExcludedLeftoverPaths(const QStringList& paths) {
    m_excludedLeftoverPaths = paths;
    Q_EMIT excludedLeftoverPathsChanged();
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
    assignExcludedLeftoverPaths(withAdded(m_excludedLeftoverPaths, added));
    write({excludedLeftoverPathsKey, {}, [added](const QVariant& stored) {
               return QVariant(withAdded(exclusionsFrom(stored), added));
           }});
}

void AppSettings::removeExcludedLeftoverPath(const QString& path) {
    const QString standardized = standardizedPath(path);
    assignExcludedLeftoverPaths(without(m_excludedLeftoverPaths, standardized));
    write({excludedLeftoverPathsKey, {}, [standardized](const QVariant& stored) {
               return QVariant(without(exclusionsFrom(stored), standardized));
           }});
}
