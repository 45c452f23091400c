#include "HelperFileManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

bool HelperFileManager::fileExists(const QString& path) const {
    return !path.isEmpty() && QFileInfo::exists(path);
}

std::optional<PlatformError> HelperFileManager::removeItem(const QString& path) const {
    std::error_code error;
    std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(path).toStdString()), error);
    if (!error)
        return std::nullopt;
    return PlatformError::fromFileErrno(error.value(), path, PlatformError::FileOperation::write);
}

std::optional<PlatformError> HelperFileManager::moveItem(const QString& source,
                                                         const QString& destination) const {
    if (std::rename(QFile::encodeName(source).constData(), QFile::encodeName(destination).constData()) == 0)
        return std::nullopt;
    PlatformError error = PlatformError::fromFileErrno(errno, source, PlatformError::FileOperation::write);
    error.localizedDescription =
        QStringLiteral("“%1” couldn’t be moved to “%2”. %3")
            .arg(QFileInfo(source).fileName(), QFileInfo(QFileInfo(destination).path()).fileName(),
                 error.localizedDescription);
    return error;
}

std::optional<QStringList> HelperFileManager::contentsOfDirectory(const QString& path) const {
    const QFileInfo info(path);
    if (!info.isDir() || !info.isReadable())
        return std::nullopt;
    QStringList entries;
    const QDir folder(path);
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
    if (point <= 0 || point == name.size() - 1)
        return name;
    return name.left(point);
}
