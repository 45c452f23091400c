#include "RelatedFileFinder.h"

#include "cleanup/CleanupLog.h"
#include "model/OtherApplicationClaims.h"
#include "model/SizeCalculator.h"
#include "model/StandardizedPath.h"
#include "platform/BackgroundPool.h"

#include <QCollator>
#include <QCoreApplication>
#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QPromise>
#include <QThread>
#include <QtConcurrent>

#include <algorithm>

#include <dirent.h>

struct RelatedFileFinder::Services {
    std::shared_ptr<SizeCalculator> sizeCalculator;
    LeftoverSearchPaths searchPaths;
};

namespace {


struct RootResult {
    int index = 0;
    QList<RelatedFile> records;
};

QString withoutTrailingSlash(QString path) {
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

QString expandTilde(const QString& path) {
    if (path == QLatin1String("~"))
        return QDir::homePath();
    if (path.startsWith(QLatin1String("~/")))
        return withoutTrailingSlash(QDir::homePath()) + path.mid(1);
    return path;
}

// Waits on a worker thread for a size from the calculator. A chain of continuations on each request
// crashed inside Qt 6.4's continuation code in about one search in three with 20,000 matches. Waiting
// on the future may run a request that has not started on this thread instead of the executor; the
// calculator's lock keeps it one at a time with the other walks all the same.
qint64 awaitSize(SizeCalculator& calculator, const QUrl& url) {
    return calculator.size(url).result();
}

// The entries of a folder that the rules accept, in listing order; none when it cannot be listed. Plain
// readdir into one reused name: the listing needs no attributes, and a search lists many thousands of
// entries. A name that does not come back as the same bytes when decoded and encoded again is skipped:
// its record would name another item, one that may really hold the replacement character.
struct Match {
    QUrl url;
    bool selected = true;
    QStringList alsoMatches;
};

// What every folder of one search is judged by.
struct SearchRules {
    AppRemovalFootprint footprint;
    std::shared_ptr<const PreparedMatchIdentifiers> identifiers;
    std::optional<OtherApplicationClaims> claims; // none when no other application is listed
};

QList<Match> matchingEntries(const QString& rootPath, FileType type, const SearchRules& rules) {
    QList<Match> matches;
    DIR* dir = ::opendir(QFile::encodeName(rootPath).constData());
    if (!dir)
        return matches;
    LeftoverFolderMatcher matcher(rootPath, type, rules.footprint, rules.identifiers,
                                  rules.claims ? &*rules.claims : nullptr);
    QString name;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.' || !decodeFileName(entry->d_name, name))
            continue;
        LeftoverJudgement judgement = matcher.judge(name);
        if (judgement.verdict != LeftoverVerdict::rejected)
            matches.append({QUrl::fromLocalFile(rootPath + QLatin1Char('/') + name),
                            judgement.verdict == LeftoverVerdict::selected,
                            std::move(judgement.alsoMatches)});
    }
    ::closedir(dir);
    return matches;
}

QList<RelatedFile> scanSearchRoot(SizeCalculator& calculator, const QUrl& root, FileType type,
                                  const SearchRules& rules,
                                  const RelatedFileFinder::CancellationFlag& cancellation) {
    const QString rootPath = withoutTrailingSlash(root.toLocalFile());
    if (!QFileInfo(rootPath).isDir())
        return {};
    QList<RelatedFile> records;
    for (const Match& match : matchingEntries(rootPath, type, rules)) {
        if (cancellation && cancellation->load())
            break;
        RelatedFile record;
        record.url = match.url;
        record.type = type;
        record.size = awaitSize(calculator, match.url);
        record.isSelected = match.selected;
        record.alsoMatches = match.alsoMatches;
        records.append(record);
    }
    return records;
}

void reportOnMainThread(const RelatedFileFinder::Progress& progress, double fraction, const QString& text) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        progress(fraction, text);
    else
        QMetaObject::invokeMethod(
            app, [&] { progress(fraction, text); }, Qt::BlockingQueuedConnection);
}

// The roots are scanned in root order by a few lanes on the pool, each taking the next root when it is
// done with one: a task per root would have the pool start a thread for nearly every root, and
// starting a thread costs more than listing most of the folders.
constexpr qsizetype searchLaneCount = 3;

struct SearchLanes {
    std::vector<QPromise<RootResult>> results; // by root number
    std::atomic<qsizetype> next = 0;
};

// Results of the children in the order they finish, handed over on the searching thread.
struct Collector {
    QList<RootResult> finished;
    std::optional<QPromise<void>> waiting;

    void deliver(RootResult result) {
        finished.append(std::move(result));
        if (waiting) {
            waiting->finish();
            waiting.reset();
        }
    }
};

} // namespace

RelatedFileFinder::RelatedFileFinder(std::shared_ptr<SizeCalculator> sizeCalculator,
                                     LeftoverSearchPaths searchPaths)
    : m_services(
          std::make_shared<const Services>(Services{std::move(sizeCalculator), std::move(searchPaths)})) {}

RelatedFileFinder::~RelatedFileFinder() = default;

QUrl RelatedFileFinder::resolveSearchPath(const QString& path, const std::optional<QUrl>& libraryURL) {
    if (libraryURL && path.startsWith(leftoverLibraryPrefix)) {
        QString rest = path.mid(leftoverLibraryPrefix.size());
        if (rest.startsWith(QLatin1Char('/')))
            rest.remove(0, 1);
        const QString library = standardizedPath(*libraryURL);
        if (rest.isEmpty())
            return QUrl::fromLocalFile(library);
        return QUrl::fromLocalFile(standardizedPath(library + QLatin1Char('/') + rest));
    }
    return QUrl::fromLocalFile(withoutTrailingSlash(expandTilde(path)));
}

QList<RelatedFileFinder::SearchRoot>
RelatedFileFinder::searchRoots(const std::optional<QUrl>& libraryURL) const {
    QList<SearchRoot> roots;
    for (auto it = m_services->searchPaths.cbegin(); it != m_services->searchPaths.cend(); ++it) {
        for (const QString& path : it.value()) {
            const QUrl url = resolveSearchPath(path, libraryURL);
            if (QFileInfo(url.toLocalFile()).isDir())
                roots.append({it.key(), url});
        }
    }
    return roots;
}

QCoro::Task<QList<RelatedFile>>
RelatedFileFinder::findRelatedFiles(AppRemovalFootprint footprint, std::optional<QUrl> libraryURL,
                                    Progress progress, CancellationFlag cancellation,
                                    std::shared_ptr<const OtherApplicationsIndex> otherApplications) const {
    const QList<SearchRoot> roots = searchRoots(libraryURL);
    // What an earlier search measured may have changed since: this one measures what it finds afresh.
    m_services->sizeCalculator->startRound();
    // Nothing below touches `this`: the finder may be gone before the children have finished.
    const std::weak_ptr<const Services> finder = m_services;
    const qsizetype rootCount = roots.size();
    if (rootCount == 0)
        co_return QList<RelatedFile>{};

    // What the rules take from the application and the list, made once for every folder, off this
    // thread.
    QFuture<std::shared_ptr<const SearchRules>> preparing =
        QtConcurrent::run(backgroundPool(), [&footprint, &otherApplications] {
            auto rules = std::make_shared<SearchRules>();
            rules->footprint = std::move(footprint);
            rules->identifiers =
                std::make_shared<const PreparedMatchIdentifiers>(makeMatchIdentifiers(rules->footprint));
            if (otherApplications && otherApplications->size() > 0)
                rules->claims.emplace(rules->footprint, std::move(otherApplications));
            return std::shared_ptr<const SearchRules>(std::move(rules));
        });
    std::shared_ptr<const SearchRules> shared = co_await preparing;
    auto collector = std::make_shared<Collector>();
    QObject receiver; // continuations are delivered to the thread that runs this search
    // One promise per root, fulfilled by whichever lane scans it.
    auto lanes = std::make_shared<SearchLanes>();
    lanes->results.resize(size_t(rootCount));
    for (QPromise<RootResult>& result : lanes->results) {
        result.start();
        result.future().then(&receiver,
                             [collector](RootResult finished) { collector->deliver(std::move(finished)); });
    }
    for (qsizetype lane = 0; lane < std::min<qsizetype>(searchLaneCount, rootCount); ++lane) {
        backgroundPool()->start([lanes, roots, finder, shared, cancellation] {
            for (qsizetype index; (index = lanes->next++) < roots.size();) {
                RootResult result{int(index), {}};
                // A folder whose search fails gives nothing; the promise is kept either way, or the
                // search would wait for it for ever.
                try {
                    if (const std::shared_ptr<const Services> services = finder.lock())
                        result.records = scanSearchRoot(*services->sizeCalculator, roots.at(index).url,
                                                        roots.at(index).type, *shared, cancellation);
                } catch (const std::exception& exception) {
                    qCWarning(cleanupLog) << "Skipped the folder" << roots.at(index).url.toLocalFile()
                                          << "in the leftover search:" << exception.what();
                } catch (...) {
                    qCWarning(cleanupLog) << "Skipped the folder" << roots.at(index).url.toLocalFile()
                                          << "in the leftover search";
                }
                QPromise<RootResult>& promise = lanes->results[size_t(index)];
                promise.addResult(std::move(result));
                promise.finish();
            }
        });
    }
    // The rules may hold the last reference to an index of thousands of applications: freeing it took
    // the window milliseconds.
    releaseOnPool(std::move(shared), std::move(preparing));

    QList<RelatedFile> collected;
    for (qsizetype finishedCount = 0; finishedCount < rootCount;) {
        if (collector->finished.isEmpty()) {
            collector->waiting.emplace();
            collector->waiting->start();
            // A named future: GCC 12 mishandles temporaries inside co_await.
            const QFuture<void> next = collector->waiting->future();
            co_await next;
            continue;
        }
        const RootResult result = collector->finished.takeFirst();
        collected.append(result.records);
        ++finishedCount;
        if (progress) {
            const QString text = QFileInfo(roots.at(result.index).url.toLocalFile()).fileName();
            reportOnMainThread(progress, double(finishedCount) / double(std::max<qsizetype>(1, rootCount)),
                               text);
        }
    }

    QList<RelatedFile> unique;
    QSet<QString> seen;
    for (const RelatedFile& record : collected) {
        const QString path = standardizedPath(record.url);
        if (!seen.contains(path)) {
            seen.insert(path);
            unique.append(record);
        }
    }
    QList<RelatedFile> result = removeNestedFiles(unique);
    sortInLeftoverOrder(result);
    co_return result;
}

QList<RelatedFile> RelatedFileFinder::removeNestedFiles(const QList<RelatedFile>& records) {
    QList<RelatedFile> sorted = records;
    std::stable_sort(sorted.begin(), sorted.end(), [](const RelatedFile& a, const RelatedFile& b) {
        return a.url.path().size() < b.url.path().size();
    });
    QList<RelatedFile> kept;
    QStringList keptPaths;
    for (const RelatedFile& record : sorted) {
        const QString path = standardizedPath(record.url);
        const bool nested = std::any_of(keptPaths.cbegin(), keptPaths.cend(), [&](const QString& outer) {
            return path.startsWith(outer + QLatin1Char('/'));
        });
        if (!nested) {
            kept.append(record);
            keptPaths.append(path);
        }
    }
    return kept;
}

void RelatedFileFinder::sortInLeftoverOrder(QList<RelatedFile>& records) {
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(records.begin(), records.end(), [&](const RelatedFile& a, const RelatedFile& b) {
        if (a.type != b.type)
            return collator.compare(displayName(a.type), displayName(b.type)) < 0;
        return collator.compare(a.url.path(), b.url.path()) < 0;
    });
}
