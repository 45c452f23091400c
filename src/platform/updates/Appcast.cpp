/*
 * Turns the bytes of an update feed into an Appcast and picks its newest release. parse checks
 * that the root is rss, reads the first channel, and hands each item element to readItem. readItem
 * gathers an item's fields and drops items without a version or without an http or https download.
 * newestItem then ranks the kept items with UpdateVersion::compare. A stream error anywhere in the
 * document makes parse return none, even after items were read.
 */
#include "Appcast.h"

#include "UpdateVersion.h"

#include <QXmlStreamReader>

namespace {

// Returns an empty string when the attribute is absent, so callers test the result with isEmpty().
QString namespacedAttribute(const QXmlStreamAttributes& attributes, const QString& name) {
    return attributes.value(Appcast::namespaceURI, name).toString();
}

bool isInNamespace(const QXmlStreamReader& reader, QLatin1String name) {
    return reader.namespaceUri() == Appcast::namespaceURI && reader.name() == name;
}

// Reads the children of one item element, starting just after its start tag; readNextStartElement
// returns false at the item's end tag, so the loop stops there. Title and description keep the
// text of nested elements too.
std::optional<AppcastItem> readItem(QXmlStreamReader& reader, const QUrl& feedURL) {
    AppcastItem item;
    QString elementVersion;
    QString elementDisplayVersion;
    QString enclosureVersion;
    QString enclosureDisplayVersion;
    while (reader.readNextStartElement()) {
        if (reader.namespaceUri().isEmpty() && reader.name() == QLatin1String("title")) {
            item.title = reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        } else if (reader.namespaceUri().isEmpty() && reader.name() == QLatin1String("description")) {
            item.releaseNotes = reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        } else if (isInNamespace(reader, QLatin1String("version"))) {
            elementVersion = reader.readElementText().trimmed();
        } else if (isInNamespace(reader, QLatin1String("shortVersionString"))) {
            elementDisplayVersion = reader.readElementText().trimmed();
        } else if (reader.namespaceUri().isEmpty() && reader.name() == QLatin1String("enclosure")) {
            const QXmlStreamAttributes attributes = reader.attributes();
            item.downloadURL =
                feedURL.resolved(QUrl(attributes.value(QLatin1String("url")).toString().trimmed()));
            bool ok = false;
            const qint64 length = attributes.value(QLatin1String("length")).toLongLong(&ok);
            // A missing, non-numeric or negative length becomes -1.
            item.length = ok && length >= 0 ? length : -1;
            enclosureVersion = namespacedAttribute(attributes, QStringLiteral("version")).trimmed();
            enclosureDisplayVersion =
                namespacedAttribute(attributes, QStringLiteral("shortVersionString")).trimmed();
            item.edSignature =
                namespacedAttribute(attributes, QStringLiteral("edSignature")).trimmed().toLatin1();
            reader.skipCurrentElement();
        } else {
            reader.skipCurrentElement();
        }
    }
    // Values on the enclosure win over the item's own elements. For example, with an element
    // version "210", no enclosure version and an enclosure shortVersionString "2.1", version is
    // "210" and displayVersion is "2.1". With neither display value, displayVersion copies
    // version.
    item.version = enclosureVersion.isEmpty() ? elementVersion : enclosureVersion;
    item.displayVersion = !enclosureDisplayVersion.isEmpty() ? enclosureDisplayVersion
                          : !elementDisplayVersion.isEmpty() ? elementDisplayVersion
                                                             : item.version;
    const QString scheme = item.downloadURL.scheme();
    if (item.version.isEmpty() || !item.downloadURL.isValid() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return std::nullopt;
    return item;
}

} // namespace

std::optional<Appcast> Appcast::parse(const QByteArray& bytes, const QUrl& feedURL) {
    QXmlStreamReader reader(bytes);
    // Only the root's local name is checked, not its namespace.
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("rss"))
        return std::nullopt;
    std::optional<Appcast> appcast;
    while (reader.readNextStartElement()) {
        // Only the first channel is read; later channels and any other top-level elements are
        // skipped.
        if (reader.name() != QLatin1String("channel") || appcast) {
            reader.skipCurrentElement();
            continue;
        }
        // A channel without usable items still yields an Appcast, with an empty list.
        appcast.emplace();
        while (reader.readNextStartElement()) {
            if (reader.name() != QLatin1String("item")) {
                reader.skipCurrentElement();
                continue;
            }
            if (auto item = readItem(reader, feedURL))
                appcast->items.append(*item);
        }
    }
    // Reading to the end also catches damage after the channel.
    while (!reader.atEnd())
        reader.readNext();
    if (reader.hasError())
        return std::nullopt;
    return appcast;
}

std::optional<AppcastItem> Appcast::newestItem() const {
    std::optional<AppcastItem> newest;
    for (const AppcastItem& item : items) {
        // The strict comparison keeps the earlier item when versions are equal; with no items the
        // result is none.
        if (!newest || UpdateVersion::compare(item.version, newest->version) > 0)
            newest = item;
    }
    return newest;
}
