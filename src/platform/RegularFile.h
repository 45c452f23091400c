#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// A regular file opened for reading without ever blocking: a FIFO, a device or a folder in its place is
// refused instead of being opened, so hostile bundle contents cannot stall a scan.
class RegularFile {
public:
    explicit RegularFile(const QString& path);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    qint64 size() const { return m_size; }

    // Exactly length bytes from offset; none when the file is not open or ends before.
    std::optional<QByteArray> readAt(qint64 offset, qint64 length) const;

    // The whole file when it is open and at most maximumSize bytes long.
    std::optional<QByteArray> readAll(qint64 maximumSize);

    static std::optional<QByteArray> read(const QString& path, qint64 maximumSize);

    // Bound for the small files of a bundle (information and entitlements property lists).
    static constexpr qint64 propertyListLimit = 8 * 1024 * 1024;

private:
    int m_fd = -1;
    qint64 m_size = 0;
};
