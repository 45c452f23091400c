#include "OtherApplicationClaims.h"

#include "platform/BackgroundPool.h"

#include <QDir>
#include <QRandomGenerator>
#include <QtConcurrent>

#include <array>
#include <limits>
#include <numeric>
#include <span>

namespace {

QSet<QString> containedBundleIdentifiersOf(const AppRemovalFootprint& footprint) {
    QSet<QString> identifiers;
    for (const QString& identifier : footprint.bundleIdentifiers) {
        if (isDistinctiveIdentifier(identifier))
            identifiers.insert(composedLowercase(identifier));
    }
    return identifiers;
}

using Applications = std::span<const qint32>;

// Texts with the applications that have them, in a few flat arrays: a text is kept as a hash, its
// applications as a sorted run. Two texts of one hash would let an application claim what is not its;
// a claim only ever holds an item back (unselected, or left to the other), so such a collision makes
// the search more careful, never bolder. The hash is seeded at random once per process, so no name can
// be made to collide on purpose.
class TextIndex {
public:
    void add(QStringView text, qint32 application) {
        if (text.isEmpty())
            return;
        m_adding.emplace_back(hashOf(text), application);
        m_longest = std::max(m_longest, std::min(text.size(), longestLookedFor));
    }
    void absorb(TextIndex&& other) {
        m_adding.insert(m_adding.end(), other.m_adding.cbegin(), other.m_adding.cend());
        m_longest = std::max(m_longest, other.m_longest);
        other.m_adding = {};
    }
    void finish() {
        std::sort(m_adding.begin(), m_adding.end());
        m_adding.erase(std::unique(m_adding.begin(), m_adding.end()), m_adding.end());
        m_applications.reserve(m_adding.size());
        for (const auto& [hash, application] : m_adding) {
            if (m_hashes.empty() || m_hashes.back() != hash) {
                m_hashes.push_back(hash);
                m_firsts.push_back(quint32(m_applications.size()));
            }
            m_applications.push_back(application);
        }
        m_firsts.push_back(quint32(m_applications.size()));
        m_adding = {};
        m_hashes.shrink_to_fit();
        m_firsts.shrink_to_fit();
    }
    // The applications that have text, ascending.
    Applications applications(QStringView text) const {
        if (text.isEmpty() || text.size() > m_longest)
            return {};
        const size_t hash = hashOf(text);
        const auto found = std::lower_bound(m_hashes.cbegin(), m_hashes.cend(), hash);
        if (found == m_hashes.cend() || *found != hash)
            return {};
        const size_t at = size_t(found - m_hashes.cbegin());
        return Applications(m_applications).subspan(m_firsts[at], m_firsts[at + 1] - m_firsts[at]);
    }
    // Calls found(text, applications) for each text of the index between two places of haystack where
    // edge holds. Texts longer than the longest one looked for are not found: a hostile name costs its
    // length times that, not its length squared.
    template <typename Edge, typename Found>
    void findBetweenEdges(QStringView haystack, Edge&& edge, Found&& found) const {
        if (m_hashes.empty())
            return;
        std::vector<qsizetype> edges;
        for (qsizetype at = 0; at <= haystack.size(); ++at) {
            if (edge(at))
                edges.push_back(at);
        }
        for (size_t first = 0; first < edges.size(); ++first) {
            for (size_t last = first + 1; last < edges.size() && edges[last] - edges[first] <= m_longest;
                 ++last) {
                const QStringView text = haystack.sliced(edges[first], edges[last] - edges[first]);
                if (const Applications applications = this->applications(text); !applications.empty())
                    found(text, applications);
            }
        }
    }

private:
    static constexpr qsizetype longestLookedFor = 255; // a file name's length
    static size_t hashOf(QStringView text) {
        static const size_t seed = size_t(QRandomGenerator::system()->generate64());
        return qHash(text, seed);
    }

    std::vector<std::pair<size_t, qint32>> m_adding; // until finish()
    std::vector<size_t> m_hashes;                    // ascending, each once
    std::vector<quint32> m_firsts;                   // of each hash, where its run begins; then the end
    std::vector<qint32> m_applications;
    qsizetype m_longest = 0;
};

// The indexes, by the rule their texts take part in.
enum Kind : size_t {
    lowercasedTexts,          // names, executable names and identifiers, lowercased
    compactTexts,             // the same, compact
    nameVariantTexts,         // the other ways of writing a spaced name
    identifierWords,          // the runs of letters and digits of the bundle and group identifiers
    bundleIdentifiers,        // distinctive ones, lowercased
    compactBundleIdentifiers, // distinctive ones, compact
    singlePartIdentifiers,    // lowercased
    tokens,                   // match tokens of at least four characters
    processNames,             // distinctive ones, lowercased
    compactNames,             // of at least four characters
    kindCount
};
using TextIndexes = std::array<TextIndex, kindCount>;

void addApplication(TextIndexes& into, const AppRemovalFootprint& footprint, qint32 index, TextForms& forms) {
    for (const QStringList* list : {&footprint.bundleIdentifiers, &footprint.appGroupIdentifiers,
                                    &footprint.executableNames, &footprint.knownNames}) {
        const bool identifierList = list == &footprint.bundleIdentifiers || list == &footprint.appGroupIdentifiers;
        for (const QString& text : *list) {
            forms.assign(text);
            into[lowercasedTexts].add(forms.lowercased(), index);
            into[compactTexts].add(forms.compact(), index);
            if (identifierList)
                forEachSeparatedWord(forms.lowercased(),
                                     [&](QStringView word) { into[identifierWords].add(word, index); });
            if (list == &footprint.executableNames && isDistinctiveProcessName(text, footprint.appBundlePath))
                into[processNames].add(forms.lowercased(), index);
            if (list == &footprint.knownNames && graphemeLength(forms.compact()) >= 4)
                into[compactNames].add(forms.compact(), index);
            if (list == &footprint.bundleIdentifiers) {
                if (isDistinctiveIdentifier(text)) {
                    into[bundleIdentifiers].add(forms.lowercased(), index);
                    into[compactBundleIdentifiers].add(forms.compact(), index);
                } else if (isSinglePartIdentifier(text)) {
                    into[singlePartIdentifiers].add(forms.lowercased(), index);
                }
            }
        }
    }
    for (const QString& name : footprint.knownNames) {
        if (!name.contains(QLatin1Char(' ')))
            continue;
        const std::array<QString, 5> variants = nameVariants(name);
        for (size_t variant = 2; variant < variants.size(); ++variant)
            into[nameVariantTexts].add(canonicalForm(variants[variant]), index);
    }
    for (const QString& token : footprint.matchTokens) {
        if (graphemeLength(token) >= 4)
            into[tokens].add(token, index);
    }
}

// The place of the applications of the list at a bundle path, ascending.
std::vector<int> placesOf(const QString& bundlePath, const QStringList& bundlePaths) {
    std::vector<int> places;
    for (int at = 0; at < bundlePaths.size(); ++at) {
        if (bundlePaths.at(at) == bundlePath)
            places.push_back(at);
    }
    return places;
}

bool holds(const std::vector<int>& places, int index) {
    return std::binary_search(places.cbegin(), places.cend(), index);
}

} // namespace

struct OtherApplicationsIndex::Texts {
    QStringList names;                 // by place
    QStringList bundlePaths;           // by place, as written
    QStringList lowercasedBundlePaths; // sorted
    TextIndexes indexes;

    const TextIndex& operator[](Kind kind) const { return indexes[kind]; }
    template <typename Found> void findInLowercased(Kind kind, const TextForms& forms, Found&& found) const {
        indexes[kind].findBetweenEdges(
            forms.lowercased(), [&forms](qsizetype at) { return forms.isLowercasedEdge(at); },
            std::forward<Found>(found));
    }
    template <typename Found> void findInCompact(Kind kind, const TextForms& forms, Found&& found) const {
        indexes[kind].findBetweenEdges(
            forms.compact(), [&forms](qsizetype at) { return forms.isCompactEdge(at); },
            std::forward<Found>(found));
    }
};

OtherApplicationsIndex::OtherApplicationsIndex(const OtherApplications& applications) {
    auto texts = std::make_unique<Texts>();
    TextForms forms;
    for (const OtherApplication& application : applications) {
        texts->names.append(application.name);
        texts->bundlePaths.append(application.footprint->appBundlePath);
        forms.assign(application.footprint->appBundlePath);
        if (!forms.lowercased().isEmpty())
            texts->lowercasedBundlePaths.append(forms.lowercased());
    }
    std::sort(texts->lowercasedBundlePaths.begin(), texts->lowercasedBundlePaths.end());
    // In parts on the pool: thousands of applications' names and identifiers would keep one thread
    // busy for a good part of a second.
    const qsizetype parts = std::clamp<qsizetype>(applications.size() / 256, 1, 8);
    std::vector<std::pair<qsizetype, qsizetype>> ranges;
    for (qsizetype part = 0; part < parts; ++part)
        ranges.emplace_back(applications.size() * part / parts, applications.size() * (part + 1) / parts);
    std::vector<TextIndexes> made(ranges.size());
    QtConcurrent::blockingMap(backgroundPool(), ranges, [&](const std::pair<qsizetype, qsizetype>& range) {
        TextForms partForms;
        TextIndexes& into = made[size_t(&range - ranges.data())];
        for (qsizetype at = range.first; at < range.second; ++at)
            addApplication(into, *applications.at(at).footprint, qint32(at), partForms);
    });
    std::vector<size_t> kinds(kindCount);
    std::iota(kinds.begin(), kinds.end(), size_t(0));
    QtConcurrent::blockingMap(backgroundPool(), kinds, [&](size_t kind) {
        for (TextIndexes& part : made)
            texts->indexes[kind].absorb(std::move(part[kind]));
        texts->indexes[kind].finish();
    });
    m_texts = std::move(texts);
}

OtherApplicationsIndex::~OtherApplicationsIndex() = default;

qsizetype OtherApplicationsIndex::size() const {
    return m_texts->names.size();
}

namespace {

// This application's texts that another carries too, each with the applications that carry it, and
// the footprint without them.
struct SetAside {
    AppRemovalFootprint narrowed;
    QList<std::pair<QString, QList<int>>> texts; // lowercased text (compact for tokens), carriers
};

SetAside setAside(const AppRemovalFootprint& own, const OtherApplicationsIndex::Texts& others,
                  const std::vector<int>& ownPlaces) {
    SetAside result{own, {}};
    TextForms forms;
    // The other applications that have one of the forms in one of the indexes, ascending.
    const auto carriersOf = [&](std::initializer_list<QStringView> forms, std::initializer_list<Kind> kinds) {
        QList<int> carriers;
        for (const QStringView form : forms) {
            for (const Kind kind : kinds) {
                for (const qint32 index : others[kind].applications(form)) {
                    if (!holds(ownPlaces, index))
                        carriers.append(index);
                }
            }
        }
        std::sort(carriers.begin(), carriers.end());
        carriers.erase(std::unique(carriers.begin(), carriers.end()), carriers.end());
        return carriers;
    };
    // Another's identifiers and names as a whole, and the words of its identifiers, may stand for one
    // of this application's names; its identifiers and names for one of this one's identifiers.
    const auto narrow = [&](QStringList& list, bool names) {
        list.removeIf([&](const QString& text) {
            forms.assign(text);
            const QList<int> carriers =
                names ? carriersOf({forms.lowercased(), forms.compact()},
                                   {lowercasedTexts, compactTexts, identifierWords})
                      : carriersOf({forms.lowercased()}, {lowercasedTexts});
            if (carriers.isEmpty())
                return false;
            result.texts.append({forms.lowercased(), carriers});
            if (!forms.compact().isEmpty() && forms.compact() != forms.lowercased())
                result.texts.append({forms.compact(), carriers});
            return true;
        });
    };
    narrow(result.narrowed.knownNames, true);
    narrow(result.narrowed.executableNames, true);
    narrow(result.narrowed.bundleIdentifiers, false);
    narrow(result.narrowed.appGroupIdentifiers, false);
    result.narrowed.matchTokens.removeIf([&](const QString& token) {
        const QList<int> carriers = carriersOf({token}, {tokens});
        if (carriers.isEmpty())
            return false;
        result.texts.append({token, carriers});
        return true;
    });
    return result;
}

} // namespace

AppRemovalFootprint withoutSharedTexts(AppRemovalFootprint footprint, const OtherApplicationsIndex& others) {
    const std::vector<int> own = placesOf(footprint.appBundlePath, others.m_texts->bundlePaths);
    return setAside(footprint, *others.m_texts, own).narrowed;
}

AppRemovalFootprint withoutSharedTexts(AppRemovalFootprint footprint, const OtherApplications& others) {
    return withoutSharedTexts(std::move(footprint), OtherApplicationsIndex(others));
}

OtherApplicationClaims::OtherApplicationClaims(const AppRemovalFootprint& own,
                                               std::shared_ptr<const OtherApplicationsIndex> others)
    : m_others(std::move(others))
    , m_own(placesOf(own.appBundlePath, m_others->m_texts->bundlePaths))
    , m_ownBundleIdentifiers(containedBundleIdentifiersOf(own))
    , m_ownBundlePath(composedLowercase(own.appBundlePath)) {
    SetAside aside = setAside(own, *m_others->m_texts, m_own);
    m_setAsideTexts = std::move(aside.texts);
    m_ownTextsOnly = std::make_shared<const PreparedMatchIdentifiers>(makeMatchIdentifiers(aside.narrowed));
}

OtherApplicationClaims::OtherApplicationClaims(const AppRemovalFootprint& own, const OtherApplications& others)
    : OtherApplicationClaims(own, std::make_shared<const OtherApplicationsIndex>(others)) {}

OtherApplicationClaims::~OtherApplicationClaims() = default;

bool OtherApplicationClaims::isOwn(int index) const {
    return holds(m_own, index);
}

const QString& OtherApplicationClaims::nameOf(int index) const {
    return m_others->m_texts->names.at(index);
}

bool OtherApplicationClaims::nameBelongsToAnother(const TextForms& name) const {
    QSet<QString> own, other; // each identifier once, however often the name holds it
    m_others->m_texts->findInLowercased(bundleIdentifiers, name, [&](QStringView text, Applications applications) {
        if (std::any_of(applications.begin(), applications.end(), [this](qint32 index) { return !isOwn(index); }))
            other.insert(text.toString());
    });
    for (const QString& mine : m_ownBundleIdentifiers) {
        if (name.containsAtWordEdges(mine))
            own.insert(mine);
    }
    // An identifier that this application has too is its own.
    other.subtract(own);
    if (other.isEmpty())
        return false;
    // Lowercased identifiers have lost their capitals, and with them the edge in "com.hnc.Discord|Canary":
    // one of this application's inside another's is taken as a part of it.
    return std::all_of(own.cbegin(), own.cend(), [&other](const QString& mine) {
        return std::any_of(other.cbegin(), other.cend(), [&mine](const QString& theirs) {
            return theirs.size() > mine.size() &&
                   forEachOccurrence(theirs, mine, [](qsizetype) { return true; });
        });
    });
}

bool OtherApplicationClaims::programBelongsToAnother(const QString& program) const {
    const QStringList& bundlePaths = m_others->m_texts->lowercasedBundlePaths;
    const QString lowercasedProgram = composedLowercase(QDir::cleanPath(program));
    // The longest bundle path that holds the program decides: this application's, or another's.
    for (qsizetype end = lowercasedProgram.lastIndexOf(QLatin1Char('/')); end > 0;
         end = lowercasedProgram.lastIndexOf(QLatin1Char('/'), end - 1)) {
        const QStringView folder = QStringView(lowercasedProgram).first(end);
        if (folder == m_ownBundlePath)
            return false;
        if (std::binary_search(bundlePaths.cbegin(), bundlePaths.cend(), folder,
                               [](const auto& a, const auto& b) { return QStringView(a) < QStringView(b); }))
            return true;
    }
    return false;
}

QHash<int, Closeness> OtherApplicationClaims::rivals(const QString& name, const TextForms& forms,
                                                     FileType type) const {
    QHash<int, Closeness> rivals;
    const auto claim = [this, &rivals](Applications applications, Closeness closeness) {
        for (const qint32 index : applications) {
            if (isOwn(index))
                continue;
            Closeness& best = rivals[index];
            best = std::max(best, closeness);
        }
    };
    const OtherApplicationsIndex::Texts& others = *m_others->m_texts;
    for (const Kind kind : {lowercasedTexts, compactTexts, nameVariantTexts}) {
        claim(others[kind].applications(forms.lowercased()), exactly);
        claim(others[kind].applications(forms.compact()), exactly);
    }
    claim(others[compactNames].applications(withoutVersion(forms.compact())), exactly);
    const QStringView vendor = domainWord(forms.lowercased());
    claim(others[compactNames].applications(vendor), byIdentifierOfLength(vendor.size()));
    const QStringView identifier = identifierOfFile(forms.lowercased());
    claim(others[singlePartIdentifiers].applications(identifier), byIdentifierOfLength(identifier.size()));
    const auto byIdentifier = [&claim](QStringView text, Applications applications) {
        claim(applications, byIdentifierOfLength(text.size()));
    };
    others.findInLowercased(bundleIdentifiers, forms, byIdentifier);
    others.findInCompact(compactBundleIdentifiers, forms, byIdentifier);
    if (type == FileType::crashReports) {
        const QString& lowercasedName = forms.lowercased();
        for (qsizetype at = 1; at + 1 < lowercasedName.size(); ++at) {
            if (continuesAsReport(lowercasedName, at))
                claim(others[processNames].applications(QStringView(lowercasedName).first(at)),
                      byIdentifierOfLength(at));
        }
    }

    // Two tokens, shared with the name's tokens or found inside it: the distinct tokens first, a few,
    // then the applications that have two of them, counted in one pass over those that have any.
    const QSet<QString> nameTokens = leftoverTokens(name);
    std::vector<std::pair<QString, Applications>> found;
    const auto addToken = [&found](QStringView token, Applications applications) {
        if (std::none_of(found.cbegin(), found.cend(), [token](const auto& known) { return known.first == token; }))
            found.emplace_back(token.toString(), applications);
    };
    for (const QString& token : nameTokens)
        addToken(token, others[tokens].applications(token));
    others.findInLowercased(tokens, forms, addToken);
    others.findInCompact(tokens, forms, addToken);
    std::erase_if(found, [](const auto& token) { return token.second.empty(); });
    if (found.size() < 2)
        return rivals;
    // By place in the list, the tokens of each application; left all zero again for the next name.
    thread_local std::vector<quint8> counts;
    counts.resize(std::max(counts.size(), size_t(others.names.size())));
    for (const auto& [token, applications] : found) {
        for (const qint32 index : applications) {
            if (counts[size_t(index)] < std::numeric_limits<quint8>::max())
                ++counts[size_t(index)];
        }
    }
    for (const auto& [token, applications] : found) {
        for (const qint32 index : applications) {
            if (counts[size_t(index)] > 1)
                claim(Applications(&index, 1), byTokens(counts[size_t(index)]));
            counts[size_t(index)] = 0;
        }
    }
    return rivals;
}

QList<int> OtherApplicationClaims::carriers(const TextForms& name) const {
    QList<int> found;
    for (const auto& [text, carriers] : m_setAsideTexts) {
        if (name.containsAtWordEdges(text) || name.compactContainsAtWordEdges(text))
            found += carriers;
    }
    if (!found.isEmpty())
        return found;
    for (const auto& [text, carriers] : m_setAsideTexts)
        found += carriers;
    return found;
}
