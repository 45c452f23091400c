#include "AppSettings.h"

#include "model/StandardizedPath.h"

#include <QDir>
#include <QSet>

#include <mutex>

#include <algorithm>
#include <utility>

namespace {

// Plain string order by code point, without converting the strings: UTF-16 units sort by code point
// once the surrogates are moved above the rest of the basic plane.
bool codePointLess(const QString& a, const QString& b) {
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        char16_t x = a.at(i).unicode();
        char16_t y = b.at(i).unicode();
        if (x == y)
            continue;
        const auto fix = [](char16_t u) { return char16_t(u >= 0xE000 ? u - 0x800 : u >= 0xD800 ? u + 0x2000 : u); };
        return fix(x) < fix(y);
    }
    return a.size() < b.size();
}

void sortByCodePoint(QStringList& paths) {
    if (!std::is_sorted(paths.begin(), paths.end(), codePointLess))
        std::sort(paths.begin(), paths.end(), codePointLess);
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
    paths.reserve(elements.size());
    for (const QVariant& element : elements)
        paths.append(standardizedPath(element.toString()));
    sortByCodePoint(paths);
    return paths;
}

} // namespace

// Additions and removals of standardized paths, in the order they were asked. Applied to a list they
// give what applying them one by one would: the last change of a path decides whether it is listed, and
// once anything was added the list holds each path once.
struct AppSettings::ExclusionChanges {
    std::mutex mutex;
    bool taken = false; // by the store's thread: later changes go into a new write
    QSet<QString> added;
    QSet<QString> removed;
    bool anyAdded = false;

    void record(bool adding, const QStringList& paths) {
        for (const QString& path : paths) {
            (adding ? added : removed).insert(path);
            (adding ? removed : added).remove(path);
        }
        anyAdded = anyAdded || adding;
    }

    // current holds standardized paths; the result is sorted. Linear in the list, plus the changes.
    QStringList appliedTo(QStringList current) const {
        if (!removed.isEmpty())
            current.removeIf([this](const QString& path) { return removed.contains(path); });
        sortByCodePoint(current);
        if (!anyAdded)
            return current;
        QStringList fresh(added.begin(), added.end());
        std::sort(fresh.begin(), fresh.end(), codePointLess);
        QStringList merged;
        merged.reserve(current.size() + fresh.size());
        std::merge(current.begin(), current.end(), fresh.begin(), fresh.end(), std::back_inserter(merged),
                   codePointLess);
        merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
        return merged;
    }
};

AppSettings::AppSettings(std::shared_ptr<UserDefaults> defaults, const QStringList& arguments,
                         QObject* parent)
    : QObject(parent)
    , m_defaults(std::move(defaults)) {
    // Before anything writes to the store, so that what could not be read is kept and the user told.
    if (const auto setAside = m_defaults->setAsideUnreadableStore()) {
        const QString file = QDir::toNativeSeparators(m_defaults->filePath());
        m_unreadableSettingsNotice =
            setAside->keptAs
                //: Shown once in the main window; %1 is the settings file, %2 the copy of its old bytes.
                ? tr("Your settings file “%1” could not be read, so the settings start from their defaults. "
                     "The old file was kept as “%2”.")
                      .arg(file, QDir::toNativeSeparators(*setAside->keptAs))
                //: Shown once in the main window; %1 is the settings file, %2 why it could not be copied.
                : tr("Your settings file “%1” could not be read, so the settings start from their defaults. "
                     "It could not be kept aside (%2): changes are saved only once it can be.")
                      .arg(file, *setAside->failure);
    }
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

std::optional<QString> AppSettings::takeUnreadableSettingsNotice() {
    return std::exchange(m_unreadableSettingsNotice, std::nullopt);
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

void AppSettings::write(UserDefaults::Edit edit, std::shared_ptr<ExclusionChanges> changes) {
    const bool exclusions = edit.key == excludedLeftoverPathsKey;
    // What comes after a plain assignment must not be written before it.
    if (exclusions && !edit.transform)
        m_waitingExclusionChanges.reset();
    // A plain assignment is stored as given; only the list edits take the stored result back.
    const bool takeBack = exclusions && edit.transform;
    if (exclusions) {
        ++m_exclusionEditsUnderWay;
        m_lastExclusionEditTakesBack = takeBack;
    }
    m_defaults->applyLater({std::move(edit)}, [this, exclusions, changes](const UserDefaults::Outcome& outcome) {
        // Written or failed: later changes go into a write of their own.
        if (changes) {
            const std::lock_guard lock(changes->mutex);
            changes->taken = true;
        }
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
    changeExclusions(true, added);
}

void AppSettings::removeExcludedLeftoverPath(const QString& path) {
    changeExclusions(false, {standardizedPath(path)});
}

void AppSettings::changeExclusions(bool adding, const QStringList& paths) {
    ExclusionChanges change;
    change.record(adding, paths);
    assignExcludedLeftoverPaths(change.appliedTo(m_excludedLeftoverPaths));
    if (m_waitingExclusionChanges) {
        const std::lock_guard lock(m_waitingExclusionChanges->mutex);
        if (!m_waitingExclusionChanges->taken) {
            m_waitingExclusionChanges->record(adding, paths);
            return;
        }
    }
    auto changes = std::make_shared<ExclusionChanges>();
    changes->record(adding, paths);
    m_waitingExclusionChanges = changes;
    write({excludedLeftoverPathsKey, {},
           [changes](const QVariant& stored) {
               const std::lock_guard lock(changes->mutex);
               changes->taken = true;
               return QVariant(changes->appliedTo(exclusionsFrom(stored)));
           }},
          changes);
}
