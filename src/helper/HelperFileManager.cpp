/*
 * Carries out the helper's file checks, listing and name splitting with Qt's file classes, and
 * leaves removal to SafePath with links refused.
 */
#include "HelperFileManager.h"

#include "platform/SafePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

bool HelperFileManager::fileExists(const QString& path) const {
    return !path.isEmpty() && QFileInfo::exists(path);
}

std::optional<PlatformError> HelperFileManager::removeItem(const QString& path) const {
    return SafePath::removeItem(path, SafePath::Links::refuse);
}

std::optional<QStringList> HelperFileManager::contentsOfDirectory(const QString& path) const {
    const QFileInfo info(path);
    if (!info.isDir() || !info.isReadable())
        return std::nullopt;
    QStringList entries;
    const QDir folder(path);
    // Hidden is not asked for, so dot-named entries are left out; entries come sorted by name, as
    // full paths.
    for (const QString& name :
         folder.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name))
        entries.append(folder.filePath(name));
    return entries;
}

QString HelperFileManager::pathExtension(const QString& name) {
    const qsizetype point = name.lastIndexOf(QLatin1Char('.'));
    if (point <= 0)
        return {};
    return name.mid(point + 1);
}

QString HelperFileManager::deletingPathExtension(const QString& name) {
    const qsizetype point = name.lastIndexOf(QLatin1Char('.'));
    // 'notes.tar.gz' gives 'notes.tar'; '.bashrc' and 'file.' come back unchanged, while
    // pathExtension gives 'file.' an empty extension.
    if (point <= 0 || point == name.size() - 1)
        return name;
    return name.left(point);
}
