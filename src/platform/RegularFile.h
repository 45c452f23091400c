#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// A regular file opened for reading without ever blocking: a FIFO, a device or a folder in its place is
// refused instead of being opened, so hostile contents cannot stall or flood a reader. Every file read
// as a property list or JSON comes through here, with a size cap.
class RegularFile {
public:
    // refuse: a symbolic link at the path itself is not followed but refused, as the privileged helper
    // needs for files in folders that a user controls.
    enum class Links { follow, refuse };

    explicit RegularFile(const QString& path, Links links = Links::follow);
    // Takes over a descriptor opened elsewhere (for example as another user); refused unless it is a
    // regular file.
    explicit RegularFile(int openedFile);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    qint64 size() const { return m_size; }
    // Why the file is not open or the last read failed: an errno value (ENOENT when nothing is there,
    // EFBIG when it is over the limit), notRegular when something other than a regular file is there,
    // 0 when nothing failed.
    int error() const { return m_error; }
    static constexpr int notRegular = -1;

    // Exactly length bytes from offset; none when the file is not open or ends before.
    std::optional<QByteArray> readAt(qint64 offset, qint64 length) const;

    // The whole file when it is open and at most maximumSize bytes long.
    std::optional<QByteArray> readAll(qint64 maximumSize);

    // The whole file, or none when it is not a regular file or is larger than maximumSize.
    static std::optional<QByteArray> read(const QString& path, qint64 maximumSize,
                                          Links links = Links::follow);

    // Bound for the small property-list and JSON files (information and entitlements property lists,
    // settings, launch agents, native-messaging manifests).
    static constexpr qint64 propertyListLimit = 8 * 1024 * 1024;

private:
    int m_fd = -1;
    qint64 m_size = 0;
    int m_error = 0;
};
