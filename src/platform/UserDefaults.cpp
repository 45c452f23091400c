#include "UserDefaults.h"

#include "platform/AtomicFile.h"
#include "platform/PropertyList.h"

#include <QDir>
#include <QStandardPaths>

#include <plist/plist.h>

#include <memory>

namespace {

using PlistPtr = std::unique_ptr<std::remove_pointer_t<plist_t>, decltype(&plist_free)>;

// The store as libplist's own tree, so that a change writes every other value back exactly as it was
// stored, also those without a QVariant form such as UIDs. Only a file that the checked reader takes
// reaches libplist; anything else reads as an empty store.
PlistPtr storedTree(const QString& path) {
    plist_t root = nullptr;
    const auto bytes = RegularFile::read(path, RegularFile::propertyListLimit);
    const auto checked = bytes ? PropertyList::read(*bytes) : std::nullopt;
    if (checked && checked->typeId() == QMetaType::QVariantMap)
        plist_from_memory(bytes->constData(), uint32_t(bytes->size()), &root);
    if (root && plist_get_node_type(root) != PLIST_DICT) {
        plist_free(root);
        root = nullptr;
    }
    return PlistPtr(root ? root : plist_new_dict(), &plist_free);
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

UserDefaults::UserDefaults(const QString& domain, const QString& filePath)
    : m_domain(domain)
    , m_filePath(filePath.isEmpty() ? defaultFilePath(domain) : filePath) {}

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
    if (!value.isValid())
        return removeValue(key);
    PlistPtr item = node(value);
    if (!item)
        return false;
    return change([&](void* store) {
        plist_dict_set_item(store, key.toUtf8().constData(), item.release());
        return true;
    });
}

bool UserDefaults::removeValue(const QString& key) {
    return change([&](void* store) {
        const QByteArray name = key.toUtf8();
        if (!plist_dict_get_item(store, name.constData()))
            return false;
        plist_dict_remove_item(store, name.constData());
        return true;
    });
}

bool UserDefaults::change(const std::function<bool(void*)>& edit) {
    // Held from the read to the rename, so that another writer's change is never lost.
    AtomicFile file(m_filePath);
    if (file.lockError())
        return false;
    const PlistPtr store = storedTree(m_filePath);
    if (!edit(store.get()))
        return true;
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(store.get(), &bytes, &length);
    if (!bytes)
        return false;
    const QByteArray data(bytes, qsizetype(length));
    plist_to_bin_free(bytes);
    return !file.replace(data);
}
