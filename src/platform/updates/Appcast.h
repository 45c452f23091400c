#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// One release of an appcast: an RSS 2.0 item whose enclosure is the download.
struct AppcastItem {
    QString title;
    QString version;        // compared with the running version
    QString displayVersion; // shown to the user; the version when the feed gives none
    QString releaseNotes;   // the item's description, HTML
    QUrl downloadURL;
    qint64 length = -1;     // bytes of the download, -1 when the feed does not say
    QByteArray edSignature; // base64 Ed25519 signature over the download
};

// An update feed: RSS 2.0 with the enclosure attributes of the namespace below, the format that update
// feeds for macOS applications use, so one feed serves every build.
struct Appcast {
    static inline const QString namespaceURI =
        QStringLiteral("http://www.andymatuschak.org/xml-namespaces/sparkle");

    // Items that carry a version and an http or https download, in feed order.
    QList<AppcastItem> items;

    // None when the bytes are not an RSS document with a channel. Relative download addresses are
    // resolved against feedURL.
    static std::optional<Appcast> parse(const QByteArray& bytes, const QUrl& feedURL = {});

    // The item with the highest version; the first of equals.
    std::optional<AppcastItem> newestItem() const;
};
