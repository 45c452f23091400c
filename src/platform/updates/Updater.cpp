/*
 * Fetches an appcast feed, compares its newest item with the running version, and downloads and
 * verifies update files. A single-shot timer drives the automatic check: start() enables it,
 * scheduleNextCheck() derives the delay from the stored last check time, and runScheduledCheck()
 * runs a check and then reschedules. Checks and downloads each hold a session token from
 * beginSession(), so canCheckForUpdates stays false while any of them runs. cancelCheck() and
 * cancelDownload() abort the reply kept in m_check or m_download and set a flag that the waiting
 * coroutine reads when it resumes. Settings go through the optional UserDefaults store: without
 * one, reads fall back to defaults and writes are dropped.
 */
#include "Updater.h"

#include "UpdateSignature.h"
#include "UpdateVersion.h"
#include "UpdaterDelegate.h"
#include "platform/BackgroundPool.h"
#include "platform/UserDefaults.h"

#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QDir>
#include <QFileInfo>
#include <QNetworkReply>
#include <QTemporaryFile>
#include <QtConcurrent>

namespace {

// Deletes the reply on a later turn unless its manager has taken it down already.
class ReplyHolder {
public:
    explicit ReplyHolder(QNetworkReply* reply)
        : m_reply(reply) {}
    // Not copyable, so each reply is scheduled for deletion exactly once.
    ReplyHolder(const ReplyHolder&) = delete;
    ReplyHolder& operator=(const ReplyHolder&) = delete;
    ~ReplyHolder() {
        if (m_reply)
            m_reply->deleteLater();
    }
    QNetworkReply* get() const { return m_reply; }

private:
    // A QPointer turns null if the reply is destroyed first, for instance with m_network when the
    // Updater goes away mid-transfer, so the destructor never touches a freed reply.
    QPointer<QNetworkReply> m_reply;
};

UpdateCheckResult failedCheck(const QString& message) {
    return {UpdateCheckResult::Status::failed, std::nullopt, message};
}

UpdateDownloadResult failedDownload(UpdateDownloadResult::Status status, const QString& message) {
    return {status, {}, message};
}

// The name the download gets: the last part of its address, never a path of its own.
QString downloadFileName(const QUrl& url) {
    QString name = QFileInfo(url.path()).fileName();
    name.remove(QLatin1Char('/'));
    // A leading dot would make the result a hidden file, or a name that means the folder itself or
    // its parent.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.startsWith(QLatin1Char('.')))
        name = QStringLiteral("Brivane Virur Update");
    return name;
}

// path, else "name (2).ext", "name (3).ext" … for the first that does not exist yet.
QString unusedPath(const QString& folder, const QString& fileName) {
    const QDir dir(folder);
    if (!QFileInfo::exists(dir.filePath(fileName)))
        return dir.filePath(fileName);
    const QFileInfo info(fileName);
    // completeBaseName keeps every dot but the last, so "App.tar.gz" with a clash becomes "App.tar
    // (2).gz".
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    // Counts up without bound until a free name turns up.
    for (int n = 2;; ++n) {
        const QString candidate = dir.filePath(QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(suffix));
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

} // namespace

Updater::Updater(Configuration configuration, const UpdaterDelegate& delegate, QObject* parent)
    : QObject(parent)
    , m_configuration(std::move(configuration))
    , m_delegate(delegate) {
    // Single-shot, so each firing must rearm the timer itself through scheduleNextCheck or the
    // retry path.
    m_scheduleTimer.setSingleShot(true);
    // The returned task is not awaited; its outcome reaches the caller only through
    // scheduledCheckFoundUpdate.
    connect(&m_scheduleTimer, &QTimer::timeout, this, [this] { runScheduledCheck(); });
}

Updater::~Updater() = default;

void Updater::start() {
    // Later calls do nothing, so the schedule is set up once.
    if (m_started)
        return;
    m_started = true;
    // canCheckForUpdates depends on m_started, so it may have just become true.
    Q_EMIT canCheckForUpdatesChanged();
    scheduleNextCheck();
}

std::shared_ptr<void> Updater::beginSession() {
    ++m_sessions;
    // The property only changes on the step from zero sessions to one, and back.
    if (m_sessions == 1)
        Q_EMIT canCheckForUpdatesChanged();
    const QPointer<Updater> self(this);
    // A null pointer with a custom deleter: the deleter runs once, when the last copy of the token
    // is released. The QPointer lets a token that outlives the Updater end harmlessly.
    return std::shared_ptr<void>(nullptr, [self](void*) {
        if (self)
            self->sessionEnded();
    });
}

void Updater::sessionEnded() {
    --m_sessions;
    if (m_sessions == 0)
        Q_EMIT canCheckForUpdatesChanged();
}

bool Updater::automaticallyChecksForUpdates() const {
    const QVariant stored =
        m_configuration.defaults ? m_configuration.defaults->value(automaticChecksKey) : QVariant();
    // Only a stored bool counts; a missing value or one of another type gives the configured
    // default.
    return stored.typeId() == QMetaType::Bool ? stored.toBool() : m_configuration.automaticChecksByDefault;
}

void Updater::setAutomaticallyChecksForUpdates(bool value) {
    if (m_configuration.defaults)
        m_configuration.defaults->setValue(automaticChecksKey, value);
    Q_EMIT automaticallyChecksForUpdatesChanged();
    // Stops the timer when switched off, or re-derives the delay when switched on.
    scheduleNextCheck();
}

QString Updater::skippedVersion() const {
    const QVariant stored =
        m_configuration.defaults ? m_configuration.defaults->value(skippedVersionKey) : QVariant();
    return stored.typeId() == QMetaType::QString ? stored.toString() : QString();
}

void Updater::setSkippedVersion(const QString& version) {
    if (m_configuration.defaults)
        m_configuration.defaults->setValue(skippedVersionKey, version.isEmpty() ? QVariant() : version);
}

QDateTime Updater::lastCheckTime() const {
    const QVariant stored =
        m_configuration.defaults ? m_configuration.defaults->value(lastCheckTimeKey) : QVariant();
    return stored.typeId() == QMetaType::QDateTime ? stored.toDateTime() : QDateTime();
}

void Updater::scheduleNextCheck() {
    m_scheduleTimer.stop();
    if (!m_started || !automaticallyChecksForUpdates())
        return;
    using namespace std::chrono;
    const QDateTime last = lastCheckTime();
    milliseconds delay = m_configuration.launchDelay;
    if (last.isValid()) {
        // If the clock has moved back, sinceLast is negative and the delay grows past the
        // interval.
        const milliseconds sinceLast(last.msecsTo(QDateTime::currentDateTimeUtc()));
        // With a 24 h interval and a 1 min launch delay, a check 20 h ago gives max(1 min, 4 h) =
        // 4 h; a check 30 h ago gives max(1 min, −6 h) = 1 min.
        delay = std::max(delay, m_configuration.checkInterval - sinceLast);
    }
    // QTimer takes an int of milliseconds, so longer delays are clamped to about 24.8 days and the
    // timer fires early.
    m_scheduleTimer.start(std::min(delay, milliseconds(std::numeric_limits<int>::max())));
}

QCoro::Task<> Updater::runScheduledCheck() {
    if (!automaticallyChecksForUpdates())
        co_return;
    // A manual check or a download holds a session; retry after launchDelay rather than derive a
    // new delay.
    if (!canCheckForUpdates()) {
        // Someone is already at it; look again a little later.
        m_scheduleTimer.start(m_configuration.launchDelay);
        co_return;
    }
    // The Updater may be destroyed while the check is awaited; after that, nothing of it may be
    // touched.
    const QPointer<Updater> self(this);
    auto check = checkForUpdateInformation();
    const UpdateCheckResult result = co_await std::move(check);
    if (!self)
        co_return;
    // Emitted only for a newer version the user has not skipped; failures and up-to-date results
    // pass silently.
    if (result.status == UpdateCheckResult::Status::updateAvailable && result.item &&
        result.item->version != skippedVersion())
        Q_EMIT scheduledCheckFoundUpdate(*result.item);
    // A check that failed before reaching the network left the stored time unchanged, so the next
    // delay is derived from the older time.
    scheduleNextCheck();
}

QNetworkRequest Updater::request(const QUrl& url) const {
    QNetworkRequest request(url);
    // Follows redirects, except one from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(int(m_configuration.transferTimeout.count()));
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QStringLiteral("Brivane Virur/%1").arg(m_configuration.hostVersion));
    return request;
}

QCoro::Task<UpdateCheckResult> Updater::checkForUpdateInformation() {
    // Held until the coroutine ends, whichever co_return it leaves by.
    const auto session = beginSession();
    const QUrl feedURL(m_delegate.feedURLString(), QUrl::StrictMode);
    if (!feedURL.isValid() || feedURL.isRelative())
        co_return failedCheck(tr("The update feed address is not valid."));

    // Reset before each request so an earlier cancel does not mark this one.
    m_checkCancelled = false;
    ReplyHolder reply(m_network.get(request(feedURL)));
    m_check = reply.get();
    const qint64 limit = m_configuration.maximumFeedSize;
    bool tooLarge = false;
    QNetworkReply* raw = reply.get();
    // The reply is the context object, so the connection dies with it. tooLarge lives in the
    // coroutine frame, which outlasts the reply. A total of -1 means the size is unknown, so only
    // received bytes can trip it then.
    connect(raw, &QNetworkReply::downloadProgress, raw,
            [raw, limit, &tooLarge](qint64 received, qint64 total) {
                if (received > limit || total > limit) {
                    tooLarge = true;
                    raw->abort();
                }
            });
    const QPointer<Updater> self(this);
    co_await raw;
    if (!self)
        co_return failedCheck(QString());
    // Tested before recording the time, so a cancelled check does not count as one.
    if (m_checkCancelled)
        co_return UpdateCheckResult{UpdateCheckResult::Status::cancelled, std::nullopt, {}};
    // Recorded even for network errors and oversized feeds, so these also push the next automatic
    // check a full interval out.
    if (m_configuration.defaults)
        m_configuration.defaults->setValue(lastCheckTimeKey, QDateTime::currentDateTimeUtc());
    if (tooLarge)
        co_return failedCheck(tr("The update feed is larger than an update feed can be."));
    if (raw->error() != QNetworkReply::NoError)
        co_return failedCheck(tr("The update feed could not be loaded: %1").arg(raw->errorString()));

    const std::optional<Appcast> appcast = Appcast::parse(raw->readAll(), raw->url());
    if (!appcast)
        co_return failedCheck(tr("The update feed could not be read: it is not a valid appcast."));
    const std::optional<AppcastItem> newest = appcast->newestItem();
    // Equal versions count as up to date, but the item is still returned. A feed with no items
    // gives upToDate with no item.
    const bool newer = newest && UpdateVersion::compare(newest->version, m_configuration.hostVersion) > 0;
    co_return UpdateCheckResult{
        newer ? UpdateCheckResult::Status::updateAvailable : UpdateCheckResult::Status::upToDate, newest, {}};
}

void Updater::cancelCheck() {
    if (!m_check)
        return;
    // The flag is set before abort, so the coroutine resumed by the abort already sees it.
    m_checkCancelled = true;
    m_check->abort();
}

QCoro::Task<UpdateDownloadResult> Updater::downloadUpdate(AppcastItem item, ProgressCallback progress) {
    using Status = UpdateDownloadResult::Status;
    const auto session = beginSession();
    // Probes only whether the build has a key, by verifying empty data with an empty signature.
    if (UpdateSignature::verify({}, {}, m_configuration.publicKey) == UpdateSignature::Check::noPublicKey)
        co_return failedDownload(
            Status::signatureRejected,
            tr("This build has no key to verify updates with, so no update can be trusted."));
    // Probes only whether the item carries a signature; the key check runs first so its message
    // wins.
    if (UpdateSignature::verify({}, item.edSignature, m_configuration.publicKey) ==
        UpdateSignature::Check::noSignature)
        co_return failedDownload(
            Status::signatureRejected,
            tr("The update is not signed, so it cannot be trusted and was not downloaded."));

    const QString folder = m_configuration.downloadFolder;
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        co_return failedDownload(Status::failed, tr("The folder %1 could not be created.").arg(folder));
    const QString fileName = downloadFileName(item.downloadURL);
    // The partial file is hidden beside its final place and is removed with this object on any failure.
    QTemporaryFile part(QDir(folder).filePath(QLatin1Char('.') + fileName + QStringLiteral(".XXXXXX.part")));
    if (!part.open())
        co_return failedDownload(Status::failed,
                                 tr("The update could not be saved: %1").arg(part.errorString()));

    m_downloadCancelled = false;
    ReplyHolder reply(m_network.get(request(item.downloadURL)));
    m_download = reply.get();
    QNetworkReply* raw = reply.get();
    // A negative length means unknown. With a known length of 1000, chunks of 600 and 500 make
    // 1100 and abort the transfer.
    const qint64 limit = item.length >= 0 ? item.length : m_configuration.maximumDownloadSize;
    qint64 written = 0;
    QString writeError;
    bool tooLarge = false;
    // Takes everything buffered on each signal; written counts only bytes that reached the file.
    connect(raw, &QNetworkReply::readyRead, raw, [&] {
        const QByteArray chunk = raw->readAll();
        if (written + chunk.size() > limit) {
            tooLarge = true;
            raw->abort();
            return;
        }
        if (part.write(chunk) != chunk.size()) {
            writeError = part.errorString();
            raw->abort();
            return;
        }
        written += chunk.size();
    });
    connect(raw, &QNetworkReply::downloadProgress, raw, [&](qint64 received, qint64 total) {
        // The feed's length is preferred; the reply's total can be -1 when the server sends none.
        if (progress)
            progress(received, item.length >= 0 ? item.length : total);
    });
    const QPointer<Updater> self(this);
    co_await raw;
    if (!self)
        co_return failedDownload(Status::cancelled, QString());
    // Cancellation, write errors and size are tested before raw->error(), because the abort they
    // cause sets an error that would otherwise hide the real cause.
    if (m_downloadCancelled)
        co_return failedDownload(Status::cancelled, QString());
    if (!writeError.isEmpty())
        co_return failedDownload(Status::failed, tr("The update could not be saved: %1").arg(writeError));
    if (tooLarge)
        co_return failedDownload(
            Status::signatureRejected,
            tr("The download is larger than the update feed announced and was deleted."));
    if (raw->error() != QNetworkReply::NoError)
        co_return failedDownload(Status::failed,
                                 tr("The update could not be downloaded: %1").arg(raw->errorString()));
    // The bytes still buffered in QFile must reach the file before another thread reads it by
    // path.
    if (!part.flush())
        co_return failedDownload(Status::failed,
                                 tr("The update could not be saved: %1").arg(part.errorString()));
    // A server that closed early, say after 800 of 1000 bytes, ends without a network error and is
    // caught here.
    if (item.length >= 0 && written != item.length)
        co_return failedDownload(Status::failed,
                                 tr("The download ended before the whole update had arrived."));

    // Plain copies go to the worker thread, which must not touch the coroutine frame or the
    // Updater.
    const QString partPath = part.fileName();
    const QByteArray signature = item.edSignature;
    const QByteArray key = m_configuration.publicKey;
    auto checking = QtConcurrent::run(backgroundPool(), [partPath, signature, key] {
        return UpdateSignature::verifyFile(partPath, signature, key);
    });
    const UpdateSignature::Check check = co_await std::move(checking);
    // The Updater may have gone while verification ran.
    if (!self)
        co_return failedDownload(Status::cancelled, QString());
    if (check != UpdateSignature::Check::valid)
        co_return failedDownload(
            Status::signatureRejected,
            tr("The downloaded update does not carry a valid signature of this application's "
               "developer. It was deleted."));

    // The name is chosen only after verification, so an unverified file never holds it.
    const QString finalPath = unusedPath(folder, fileName);
    // Widens the temporary file's owner-only mode to owner read/write plus read for everyone else.
    part.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                        QFileDevice::ReadOther);
    // QFile::rename does not overwrite, which is why an unused path was looked for first.
    if (!part.rename(finalPath))
        co_return failedDownload(Status::failed,
                                 tr("The update could not be saved: %1").arg(part.errorString()));
    // From here on, the destructor leaves the renamed file in place.
    part.setAutoRemove(false);
    co_return UpdateDownloadResult{Status::downloaded, finalPath, {}};
}

void Updater::cancelDownload() {
    if (!m_download)
        return;
    m_downloadCancelled = true;
    m_download->abort();
}
