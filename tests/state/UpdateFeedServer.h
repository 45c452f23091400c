/*
 * FeedServer answers each request from a table of canned responses keyed by path and records every
 * requested path. SigningKey produces base64 public keys and signatures, and appcast turns a list
 * of items into an RSS feed whose enclosure URLs come from the server's url(). A test routes
 * download bodies, signs them, builds the feed with appcast and routes that too, then points the
 * updater at the feed's URL. The recorded paths show which files the updater asked for.
 */
#pragma once

// A local HTTP server and Ed25519 keys for the updater's tests; both made at test time.

#include <QByteArray>
#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <openssl/evp.h>

#include <memory>

namespace updatetest {

// Serves fixed responses by path over HTTP/1.1, one request per connection.
class FeedServer : public QObject {
public:
    // A route's canned answer; the defaults send a 200 with the body whole.
    struct Response {
        int status = 200;
        QByteArray body;
        bool closeWithoutAnswer = false; // drop the connection once the request has arrived
        qint64 announcedLength = -1;     // a Content-Length other than the body's, sent before closing
    };

    // No port is given to listen, so the system picks a free one and url() reads it back.
    FeedServer() {
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several queued sockets, so all of them are
            // taken.
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                serve(socket);
        });
        m_server.listen(QHostAddress::LocalHost);
    }

    // Routing the same path again replaces the earlier response.
    void route(const QString& path, Response response) { m_routes.insert(path, std::move(response)); }
    QUrl url(const QString& path) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }
    // Paths in arrival order, including those answered with 404 or dropped; a path requested twice
    // appears twice.
    QStringList requests() const { return m_requests; }

private:
    void serve(QTcpSocket* socket) {
        // Shared so the buffer lives as long as the lambda that owns a copy of the pointer.
        auto buffer = std::make_shared<QByteArray>();
        // The socket deletes itself once its peer or disconnectFromHost closes it.
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            // Waits for the blank line that ends the headers. Anything after it, such as a body,
            // is discarded by the clear below.
            if (!buffer->contains("\r\n\r\n"))
                return;
            // The path is the second word of the request line: "GET /feed.xml HTTP/1.1" gives
            // "/feed.xml". A line with no second word gives an empty path.
            const QList<QByteArray> requestLine = buffer->left(buffer->indexOf("\r\n")).split(' ');
            const QString path = requestLine.value(1);
            m_requests.append(path);
            buffer->clear();
            const auto found = m_routes.constFind(path);
            const Response response = found == m_routes.constEnd() ? Response{404, "not here"} : *found;
            if (response.closeWithoutAnswer) {
                socket->disconnectFromHost();
                return;
            }
            // A test can announce, say, 100 bytes while sending 10, so the close leaves the client
            // short.
            const qint64 length =
                response.announcedLength >= 0 ? response.announcedLength : response.body.size();
            // The reason phrase is always "Status". Closing after the write keeps to one request
            // per connection.
            socket->write("HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\nContent-Length: " +
                          QByteArray::number(length) + "\r\nConnection: close\r\n\r\n" + response.body);
            socket->disconnectFromHost();
        });
    }

    QTcpServer m_server;
    QHash<QString, Response> m_routes;
    QStringList m_requests;
};

// An Ed25519 key pair of the test's own.
class SigningKey {
public:
    // Each object generates its own key pair.
    SigningKey()
        : m_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free) {}

    QByteArray publicKeyBase64() const {
        // Ed25519 public keys are 32 raw bytes and signatures 64, the sizes the buffers start
        // with. size is passed in and receives the length written.
        QByteArray raw(32, '\0');
        size_t size = size_t(raw.size());
        EVP_PKEY_get_raw_public_key(m_key.get(), reinterpret_cast<unsigned char*>(raw.data()), &size);
        return raw.toBase64();
    }

    QByteArray signBase64(const QByteArray& data) const {
        const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                              &EVP_MD_CTX_free);
        QByteArray signature(64, '\0');
        size_t size = size_t(signature.size());
        // With no digest, Ed25519 signs the whole message in the single EVP_DigestSign call, with
        // no update steps.
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, m_key.get());
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                       reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()));
        return signature.toBase64();
    }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> m_key;
};

struct FeedItem {
    QString version;
    QString downloadPath; // on the server
    QByteArray signature;
    qint64 length = -1;
    QString notes;
};

// Items appear in list order. The description, length and signature are added only when set (notes
// non-empty, length at least 0, signature non-empty), so a test can leave any of them out.
inline QByteArray appcast(const QList<FeedItem>& items, const FeedServer& server) {
    QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">\n"
        "<channel><title>Brivane Virur</title>\n"
        "";
    for (const FeedItem& item : items) {
        xml += "<item><title>Version " + item.version.toUtf8() + "</title>";
        if (!item.notes.isEmpty())
            xml += "<description><![CDATA[" + item.notes.toUtf8() + "]]></description>";
        xml += "<enclosure url=\"" + server.url(item.downloadPath).toEncoded() + "\" sparkle:version=\"" +
               item.version.toUtf8() + "\"";
        if (item.length >= 0)
            xml += " length=\"" + QByteArray::number(item.length) + "\"";
        if (!item.signature.isEmpty())
            xml += " sparkle:edSignature=\"" + item.signature + "\"";
        xml += " type=\"application/octet-stream\"/></item>\n";
    }
    return xml + "</channel></rss>\n";
}

} // namespace updatetest
