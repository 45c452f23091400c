/*
 * Answers the application-bundle query on Linux by walking folders itself. Each scope is searched
 * depth first: a subfolder whose suffix is "app" in any case is reported and not entered, and
 * every other subfolder is queued. A single count of listed folders runs across all scopes, so
 * maximumFolders bounds the whole call. The empty index answers nothing, and both factories hand
 * their query out as a shared const object.
 */
#include "MetadataQuery.h"

#include <QDir>
#include <QFileInfo>

namespace {

class FileSystemIndex final : public MetadataQuery {
public:
    explicit FileSystemIndex(qsizetype maximumFolders)
        : m_maximumFolders(maximumFolders) {}

    QStringList applicationBundlePaths(const QStringList& scopes) const override {
        QStringList found;
        qsizetype listed = 0;
        for (const QString& scope : scopes) {
            // Folders still to look into; symbolic links are never followed, so no loop can form.
            QStringList pending{scope};
            // The count is shared by all scopes and checked before each listing. Once
            // maximumFolders folders have been listed, the remaining queued folders and later
            // scopes are dropped; with 0, nothing is listed.
            while (!pending.isEmpty() && listed++ < m_maximumFolders) {
                const QString folder = pending.takeLast();
                const QFileInfoList entries = QDir(folder).entryInfoList(
                    QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
                // Walking the entries in reverse name order means takeLast pops the alphabetically
                // first subfolder next. A folder's bundles therefore come out in name order, ahead
                // of those in its subfolders.
                for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
                    // The match ignores case, so "Tool.APP" counts as a bundle. Bundles are never
                    // queued, so nothing inside one is searched.
                    if (it->suffix().compare(QLatin1String("app"), Qt::CaseInsensitive) == 0)
                        found.append(it->filePath());
                    else
                        pending.append(it->filePath());
                }
            }
        }
        return found;
    }

private:
    qsizetype m_maximumFolders;
};

class EmptyIndex final : public MetadataQuery {
public:
    QStringList applicationBundlePaths(const QStringList&) const override { return {}; }
};

} // namespace

std::shared_ptr<const MetadataQuery> MetadataQuery::fileSystemIndex(qsizetype maximumFolders) {
    return std::make_shared<FileSystemIndex>(maximumFolders);
}

std::shared_ptr<const MetadataQuery> MetadataQuery::emptyIndex() {
    return std::make_shared<EmptyIndex>();
}
