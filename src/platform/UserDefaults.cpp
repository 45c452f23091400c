#include "UserDefaults.h"

#include "platform/AtomicFile.h"
#include "platform/PlatformError.h"
#include "platform/PropertyList.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThreadPool>

#include <plist/plist.h>

#include <cerrno>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

namespace {

using PlistPtr = std::unique_ptr<std::remove_pointer_t<plist_t>, decltype(&plist_free)>;

// The store as libplist's own tree, so that a change writes every other value back exactly as it was
// stored, also those without a QVariant form such as UIDs.
struct Stored {
    PlistPtr tree{nullptr, &plist_free};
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
        stored.tree.reset(plist_new_dict());
        return stored;
    }
    // Only what the checked reader takes reaches libplist.
    const auto checked = PropertyList::read(*bytes);
    plist_t root = nullptr;
    if (checked && checked->typeId() == QMetaType::QVariantMap)
        plist_from_memory(bytes->constData(), uint32_t(bytes->size()), &root);
    if (root && plist_get_node_type(root) != PLIST_DICT) {
        plist_free(root);
        root = nullptr;
    }
    if (root) {
        stored.values = checked->toMap();
    } else if (!bytes->isEmpty()) {
        stored.unparsable = *bytes;
    }
    stored.tree.reset(root ? root : plist_new_dict());
    return stored;
}

// A copy of an unparsable store beside it, under a name no file has yet; none once it is on disk.
std::optional<QString> keepAside(const QString& path, const QByteArray& bytes) {
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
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
            qWarning("The settings file %s could not be read; it was kept as %s.", qPrintable(path),
                     qPrintable(aside));
            return std::nullopt;
        }
        if (file.isValid())
            ::unlink(QFile::encodeName(aside).constData());
        return PlatformError::fromFileErrno(error, aside, PlatformError::FileOperation::write)
            .localizedDescription;
    }
    return PlatformError::fromFileErrno(EEXIST, path, PlatformError::FileOperation::write)
        .localizedDescription;
}

// None when a property list cannot carry the value.
PlistPtr node(const QVariant& value) {
    const QByteArray bytes = PropertyList::writeBinary(value);
    plist_t node = nullptr;
    if (!bytes.isEmpty())
        plist_from_bin(bytes.constData(), uint32_t(bytes.size()), &node);
    return PlistPtr(node, &plist_free);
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
        const QByteArray name = edit.key.toUtf8();
        if (!next.isValid()) {
            if (plist_dict_get_item(stored.tree.get(), name.constData())) {
                plist_dict_remove_item(stored.tree.get(), name.constData());
                changed = true;
            }
            current.remove(edit.key);
            continue;
        }
        PlistPtr item = node(next);
        if (!item)
            return {QStringLiteral("The value of “%1” has no property-list form.").arg(edit.key), {}};
        plist_dict_set_item(stored.tree.get(), name.constData(), item.release());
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
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(stored.tree.get(), &bytes, &length);
    if (!bytes)
        return {QStringLiteral("The settings could not be encoded."), {}};
    const QByteArray data(bytes, qsizetype(length));
    plist_to_bin_free(bytes);
    if (stored.unparsable) {
        if (auto failure = keepAside(m_filePath, *stored.unparsable))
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
