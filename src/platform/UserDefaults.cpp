#include "UserDefaults.h"

#include "platform/AtomicFile.h"
#include "platform/PlatformError.h"
#include "platform/PlatformLog.h"
#include "platform/PropertyList.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThreadPool>

#include <cerrno>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The store as the one reader gives it: what a change writes back of the other values is exactly what
// was read.
struct Stored {
    QVariantMap values;
    std::optional<QString> failure;       // the file is there but could not be read: nothing may replace it
    std::optional<QByteArray> unparsable; // read, but no store: kept aside before it is replaced
};

Stored readStore(const QString& path) {
    Stored stored;
    RegularFile file(path);
    const auto bytes = file.readAll(RegularFile::propertyListLimit);
    if (!bytes) {
        // Nothing there, or something that cannot hold a store at all: no values to lose.
        if (file.error() != ENOENT && file.error() != RegularFile::notRegular) {
            stored.failure =
                file.error() == EFBIG
                    ? QStringLiteral("“%1” is larger than a settings file can be (%2 MB).")
                          .arg(QFileInfo(path).fileName())
                          .arg(RegularFile::propertyListLimit / (1024 * 1024))
                    : PlatformError::fromFileErrno(file.error(), path, PlatformError::FileOperation::read)
                          .localizedDescription;
        }
        return stored;
    }
    const auto root = PropertyList::read(*bytes);
    if (root && root->typeId() == QMetaType::QVariantMap)
        stored.values = root->toMap();
    else if (!bytes->isEmpty())
        stored.unparsable = *bytes;
    return stored;
}

struct KeptAside {
    std::optional<QString> path;    // where the bytes are now
    std::optional<QString> failure; // why they could not be kept
};

// A copy of an unparsable store beside it, under a name that says when and that no file has yet.
KeptAside keepAside(const QString& path, const QByteArray& bytes) {
    const QString stamp =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd'T'HH-mm-ss'Z'"));
    for (int attempt = 1; attempt < 100; ++attempt) {
        QString aside = path + QStringLiteral(".unreadable-") + stamp;
        if (attempt > 1)
            aside += u'-' + QString::number(attempt);
        const FileDescriptor file(::open(QFile::encodeName(aside).constData(),
                                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file.isValid() && errno == EEXIST)
            continue;
        int error = file.isValid() ? AtomicFile::writeAll(file.get(), bytes) : errno;
        if (error == 0 && ::fsync(file.get()) != 0)
            error = errno;
        if (error == 0) {
            qCWarning(platformLog) << "The settings file" << path << "could not be read; it was kept as"
                                   << aside;
            return {aside, std::nullopt};
        }
        if (file.isValid())
            ::unlink(QFile::encodeName(aside).constData());
        return {std::nullopt, PlatformError::fromFileErrno(error, aside, PlatformError::FileOperation::write)
                                  .localizedDescription};
    }
    return {
        std::nullopt,
        PlatformError::fromFileErrno(EEXIST, path, PlatformError::FileOperation::write).localizedDescription};
}

} // namespace

struct UserDefaults::Writer {
    QThreadPool thread;
    std::mutex mutex;
    QList<std::pair<QList<Edit>, std::function<void(const Outcome&)>>> pending;
    bool draining = false;
};

UserDefaults::UserDefaults(const QString& domain, const QString& filePath)
    : m_domain(domain)
    , m_filePath(filePath.isEmpty() ? defaultFilePath(domain) : filePath)
    , m_writer(std::make_unique<Writer>()) {
    m_writer->thread.setMaxThreadCount(1);
}

UserDefaults::~UserDefaults() {
    waitForPendingChanges();
}

QString UserDefaults::defaultFilePath(const QString& domain) {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(domain + QStringLiteral(".plist"));
}

QVariantMap UserDefaults::dictionaryRepresentation() const {
    const auto root = PropertyList::readFile(m_filePath);
    if (!root || root->typeId() != QMetaType::QVariantMap)
        return {};
    return root->toMap();
}

QVariant UserDefaults::value(const QString& key) const {
    return dictionaryRepresentation().value(key);
}

bool UserDefaults::contains(const QString& key) const {
    return dictionaryRepresentation().contains(key);
}

bool UserDefaults::setValue(const QString& key, const QVariant& value) {
    return !apply({{key, value}}).failure;
}

bool UserDefaults::removeValue(const QString& key) {
    return !apply({{key, QVariant()}}).failure;
}

UserDefaults::Outcome UserDefaults::apply(const QList<Edit>& edits) {
    // Held from the read to the rename, so that another writer's change is never lost.
    AtomicFile file(m_filePath);
    if (file.lockError())
        return {file.lockError()->localizedDescription, {}};
    Stored stored = readStore(m_filePath);
    if (stored.failure)
        return {stored.failure, {}};
    QVariantMap current = stored.values;
    bool changed = false;
    for (const Edit& edit : edits) {
        const QVariant next = edit.transform ? edit.transform(current.value(edit.key)) : edit.value;
        if (!next.isValid()) {
            changed = current.remove(edit.key) > 0 || changed;
            continue;
        }
        current.insert(edit.key, next);
        changed = true;
    }
    QVariantMap values;
    if (!changed) {
        for (const Edit& edit : edits) {
            if (current.contains(edit.key))
                values.insert(edit.key, current.value(edit.key));
        }
        return {std::nullopt, values};
    }
    const QByteArray data = PropertyList::writeBinary(current);
    if (data.isEmpty()) {
        // What was read can be written back: it is an edit whose value has no form.
        for (const Edit& edit : edits) {
            if (current.contains(edit.key) && PropertyList::writeBinary(current.value(edit.key)).isEmpty())
                return {QStringLiteral("The value of “%1” has no property-list form.").arg(edit.key), {}};
        }
        return {QStringLiteral("The settings could not be encoded."), {}};
    }
    if (stored.unparsable) {
        if (auto failure = keepAside(m_filePath, *stored.unparsable).failure)
            return {failure, {}};
    }
    if (const auto error = file.replace(data))
        return {error->localizedDescription, {}};
    // Read back from what was written, in the types the file keeps.
    const QVariantMap written = PropertyList::read(data).value_or(QVariant()).toMap();
    for (const Edit& edit : edits) {
        if (written.contains(edit.key))
            values.insert(edit.key, written.value(edit.key));
    }
    return {std::nullopt, values};
}

std::optional<UserDefaults::SetAside> UserDefaults::setAsideUnreadableStore() {
    // Looked at without the lock first: a start with a sound store (or none) makes no lock file.
    if (!readStore(m_filePath).unparsable)
        return std::nullopt;
    AtomicFile file(m_filePath);
    if (file.lockError())
        return std::nullopt; // another writer holds the file: its next change keeps the bytes aside
    const Stored stored = readStore(m_filePath);
    if (!stored.unparsable)
        return std::nullopt;
    const KeptAside kept = keepAside(m_filePath, *stored.unparsable);
    if (kept.failure)
        return SetAside{std::nullopt, kept.failure};
    // The bytes are safe beside it: the store starts empty, so that the next start reads it cleanly.
    if (const auto error = file.replace(PropertyList::writeBinary(QVariantMap())))
        qCWarning(platformLog) << "The settings file" << m_filePath
                               << "could not be emptied:" << error->localizedDescription;
    return SetAside{kept.path, std::nullopt};
}

void UserDefaults::applyLater(QList<Edit> edits, std::function<void(const Outcome&)> done) {
    const std::lock_guard lock(m_writer->mutex);
    m_writer->pending.append({std::move(edits), std::move(done)});
    if (m_writer->draining)
        return;
    m_writer->draining = true;
    m_writer->thread.start([this] {
        for (;;) {
            decltype(Writer::pending) batch;
            {
                const std::lock_guard lock(m_writer->mutex);
                batch.swap(m_writer->pending);
                if (batch.isEmpty()) {
                    m_writer->draining = false;
                    return;
                }
            }
            QList<Edit> edits;
            for (const auto& [some, done] : batch)
                edits += some;
            const Outcome outcome = apply(edits);
            for (const auto& [some, done] : batch) {
                if (done)
                    done(outcome);
            }
        }
    });
}

void UserDefaults::waitForPendingChanges() {
    m_writer->thread.waitForDone();
}
