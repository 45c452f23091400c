#include "OtherApplicationClaims.h"

#include "platform/BackgroundPool.h"

#include <QDir>
#include <QtConcurrent>

namespace {

QSet<QString> containedBundleIdentifiersOf(const AppRemovalFootprint& footprint) {
    QSet<QString> identifiers;
    for (const QString& identifier : footprint.bundleIdentifiers) {
        if (isDistinctiveIdentifier(identifier))
            identifiers.insert(composedLowercase(identifier));
    }
    return identifiers;
}

// Texts with the applications that have them, sorted once made: the texts of thousands of
// applications without a hash node and a list for each.
class TextIndex {
public:
    void add(const QString& text, int application) {
        if (!text.isEmpty())
            m_entries.push_back({qHash(text), application, text});
    }
    void absorb(TextIndex&& other) {
        m_entries.insert(m_entries.end(), std::make_move_iterator(other.m_entries.begin()),
                         std::make_move_iterator(other.m_entries.end()));
        other.m_entries.clear();
    }
    // Sorted by hash, which is cheaper to compare than the texts.
    void finish() {
        std::sort(m_entries.begin(), m_entries.end(), [](const Entry& a, const Entry& b) {
            return a.hash != b.hash ? a.hash < b.hash : a.application < b.application;
        });
        m_entries.erase(std::unique(m_entries.begin(), m_entries.end(),
                                    [](const Entry& a, const Entry& b) {
                                        return a.hash == b.hash && a.application == b.application &&
                                               a.text == b.text;
                                    }),
                        m_entries.end());
        for (const Entry& entry : m_entries)
            m_longest = std::max(m_longest, std::min<qsizetype>(entry.text.size(), longestLookedFor));
    }
    // Calls found(text, applications) for each text of the index between two places of haystack
    // where edge holds. Texts longer than the longest one looked for are not found: a hostile name
    // costs its length times that, not its length squared.
    template <typename Edge, typename Found>
    void findBetweenEdges(QStringView haystack, Edge&& edge, Found&& found) const {
        std::vector<qsizetype> edges;
        for (qsizetype at = 0; at <= haystack.size(); ++at) {
            if (edge(at))
                edges.push_back(at);
        }
        for (size_t first = 0; first < edges.size(); ++first) {
            for (size_t last = first + 1; last < edges.size() && edges[last] - edges[first] <= m_longest;
                 ++last) {
                const QStringView text = haystack.sliced(edges[first], edges[last] - edges[first]);
                const QList<int> applications = this->applications(text);
                if (!applications.isEmpty())
                    found(text, applications);
            }
        }
    }
    // The applications that have text, in order.
    QList<int> applications(QStringView text) const {
        QList<int> found;
        const size_t hash = qHash(text);
        auto at = std::lower_bound(m_entries.cbegin(), m_entries.cend(), hash,
                                   [](const Entry& entry, size_t key) { return entry.hash < key; });
        for (; at != m_entries.cend() && at->hash == hash; ++at) {
            if (at->text == text && (found.isEmpty() || found.constLast() != at->application))
                found.append(at->application);
        }
        return found;
    }

private:
    static constexpr qsizetype longestLookedFor = 255; // a file name's length
    struct Entry {
        size_t hash;
        int application;
        QString text;
    };
    std::vector<Entry> m_entries;
    qsizetype m_longest = 0;
};

// This application's texts that another carries too, each with the applications that carry it, and
// the footprint without them.
struct SetAside {
    AppRemovalFootprint narrowed;
    QList<std::pair<QString, QList<int>>> texts; // lowercased text (compact for tokens), carriers
};

SetAside setAside(const AppRemovalFootprint& own, const OtherApplications& others) {
    // Of this application's names and identifiers, the forms another's texts are compared with.
    struct Text {
        QString lowercased, compact;
        QList<int> carriers;
        void carriedBy(int index) {
            if (carriers.isEmpty() || carriers.constLast() != index)
                carriers.append(index);
        }
    };
    QHash<QString, Text> names, identifiers, tokens;
    TextForms forms;
    for (const QStringList* list : {&own.knownNames, &own.executableNames}) {
        for (const QString& name : *list) {
            forms.assign(name);
            names.insert(name, {forms.lowercased(), forms.compact(), {}});
        }
    }
    for (const QStringList* list : {&own.bundleIdentifiers, &own.appGroupIdentifiers}) {
        for (const QString& identifier : *list) {
            forms.assign(identifier);
            identifiers.insert(identifier, {forms.lowercased(), {}, {}});
        }
    }
    for (const QString& token : own.matchTokens)
        tokens.insert(token, {token, {}, {}});
    // The names by their lowercased and compact forms, the identifiers by their lowercased form: a
    // few, looked up by view among thousands of other texts.
    std::vector<std::pair<QString, Text*>> nameForms, identifierForms;
    for (Text& name : names) {
        nameForms.emplace_back(name.lowercased, &name);
        if (name.compact != name.lowercased)
            nameForms.emplace_back(name.compact, &name);
    }
    for (Text& identifier : identifiers)
        identifierForms.emplace_back(identifier.lowercased, &identifier);
    const auto carry = [](const std::vector<std::pair<QString, Text*>>& byForm, QStringView form, int index) {
        for (const auto& [text, owner] : byForm) {
            if (text == form)
                owner->carriedBy(index);
        }
    };
    for (int index = 0; index < others.size(); ++index) {
        const AppRemovalFootprint& other = *others.at(index).footprint;
        if (other.appBundlePath == own.appBundlePath)
            continue;
        // Its identifiers and names as a whole, and the words of its identifiers, may stand for one of
        // this application's names; its identifiers for one of this one's identifiers.
        for (const QStringList* list : {&other.bundleIdentifiers, &other.appGroupIdentifiers,
                                        &other.executableNames, &other.knownNames}) {
            const bool identifierList =
                list == &other.bundleIdentifiers || list == &other.appGroupIdentifiers;
            for (const QString& text : *list) {
                forms.assign(text);
                carry(nameForms, forms.lowercased(), index);
                carry(nameForms, forms.compact(), index);
                carry(identifierForms, forms.lowercased(), index);
                if (identifierList)
                    forEachSeparatedWord(forms.lowercased(),
                                         [&](QStringView word) { carry(nameForms, word, index); });
            }
        }
        for (const QString& token : other.matchTokens) {
            const auto found = tokens.find(token);
            if (found != tokens.end())
                found->carriedBy(index);
        }
    }
    SetAside result{own, {}};
    const auto narrow = [&result](QStringList& list, const QHash<QString, Text>& texts) {
        list.removeIf([&](const QString& text) {
            const Text& found = texts[text];
            if (found.carriers.isEmpty())
                return false;
            result.texts.append({found.lowercased, found.carriers});
            if (!found.compact.isEmpty() && found.compact != found.lowercased)
                result.texts.append({found.compact, found.carriers});
            return true;
        });
    };
    narrow(result.narrowed.knownNames, names);
    narrow(result.narrowed.executableNames, names);
    narrow(result.narrowed.bundleIdentifiers, identifiers);
    narrow(result.narrowed.appGroupIdentifiers, identifiers);
    narrow(result.narrowed.matchTokens, tokens);
    return result;
}

} // namespace

AppRemovalFootprint withoutSharedTexts(AppRemovalFootprint footprint, const OtherApplications& others) {
    return setAside(footprint, others).narrowed;
}

// Every other application's texts by the rule they take part in, each with the applications that have
// it: one look at an entry's name tells which of thousands of applications claim it, and how closely.
struct OtherApplicationClaims::Index {
    TextIndex exact;             // names, name variants and identifiers, lowercased and compact
    TextIndex bundleIdentifiers; // distinctive ones, lowercased
    TextIndex compactBundleIdentifiers;
    TextIndex tokens;
    TextIndex processNames;                              // lowercased
    TextIndex compactNames;                              // of at least four characters
    QList<std::pair<QString, QList<int>>> setAsideTexts; // this application's, with their carriers

    // The other applications' texts, made in parts on the pool: thousands of applications' names and
    // identifiers would keep one thread busy for a good part of a second.
    void make(const AppRemovalFootprint& own, const OtherApplications& others) {
        const qsizetype parts = std::clamp<qsizetype>(others.size() / 256, 1, 8);
        std::vector<std::pair<qsizetype, qsizetype>> ranges;
        for (qsizetype part = 0; part < parts; ++part)
            ranges.emplace_back(others.size() * part / parts, others.size() * (part + 1) / parts);
        std::vector<Index> made(ranges.size());
        QtConcurrent::blockingMap(
            backgroundPool(), ranges, [&](const std::pair<qsizetype, qsizetype>& range) {
                made[size_t(&range - ranges.data())].add(own, others, range.first, range.second);
            });
        for (Index& part : made) {
            for (auto [into, from] : {std::pair{&exact, &part.exact},
                                      {&bundleIdentifiers, &part.bundleIdentifiers},
                                      {&compactBundleIdentifiers, &part.compactBundleIdentifiers},
                                      {&tokens, &part.tokens},
                                      {&processNames, &part.processNames},
                                      {&compactNames, &part.compactNames}})
                into->absorb(std::move(*from));
        }
        const QList<TextIndex*> indexes{&exact,  &bundleIdentifiers, &compactBundleIdentifiers,
                                        &tokens, &processNames,      &compactNames};
        QtConcurrent::blockingMap(backgroundPool(), indexes, [](TextIndex* index) { index->finish(); });
    }

    // The texts of the other applications from begin to end.
    void add(const AppRemovalFootprint& own, const OtherApplications& others, qsizetype begin,
             qsizetype end) {
        TextForms forms;
        for (qsizetype at = begin; at < end; ++at) {
            const int index = int(at);
            const AppRemovalFootprint& other = *others.at(at).footprint;
            if (other.appBundlePath == own.appBundlePath)
                continue;
            for (const QStringList* list : {&other.bundleIdentifiers, &other.appGroupIdentifiers,
                                            &other.executableNames, &other.knownNames}) {
                for (const QString& text : *list) {
                    forms.assign(text);
                    exact.add(forms.lowercased(), index);
                    exact.add(forms.compact(), index);
                    if (list == &other.executableNames)
                        processNames.add(forms.lowercased(), index);
                    if (list == &other.knownNames && graphemeLength(forms.compact()) >= 4)
                        compactNames.add(forms.compact(), index);
                    if (list == &other.bundleIdentifiers && isDistinctiveIdentifier(text)) {
                        bundleIdentifiers.add(forms.lowercased(), index);
                        compactBundleIdentifiers.add(forms.compact(), index);
                    }
                }
            }
            // The other ways of writing a spaced name.
            for (const QString& name : other.knownNames) {
                if (!name.contains(QLatin1Char(' ')))
                    continue;
                const std::array<QString, 5> variants = nameVariants(name);
                for (size_t variant = 2; variant < variants.size(); ++variant)
                    exact.add(canonicalForm(variants[variant]), index);
            }
            for (const QString& token : other.matchTokens) {
                if (graphemeLength(token) >= 4)
                    tokens.add(token, index);
            }
        }
    }

    template <typename Found>
    void findInLowercased(const TextIndex& texts, const TextForms& forms, Found&& found) const {
        texts.findBetweenEdges(
            forms.lowercased(), [&forms](qsizetype at) { return forms.isLowercasedEdge(at); },
            std::forward<Found>(found));
    }
    template <typename Found>
    void findInCompact(const TextIndex& texts, const TextForms& forms, Found&& found) const {
        texts.findBetweenEdges(
            forms.compact(), [&forms](qsizetype at) { return forms.isCompactEdge(at); },
            std::forward<Found>(found));
    }
};

OtherApplicationClaims::OtherApplicationClaims(const AppRemovalFootprint& own,
                                               const OtherApplications& others)
    : m_ownBundlePath(composedLowercase(own.appBundlePath)) {
    TextForms forms;
    for (const OtherApplication& other : others) {
        m_names.append(other.name);
        if (other.footprint->appBundlePath == own.appBundlePath)
            continue;
        forms.assign(other.footprint->appBundlePath);
        if (!forms.lowercased().isEmpty())
            m_otherBundlePaths.append(forms.lowercased());
    }
    m_ownBundleIdentifiers = containedBundleIdentifiersOf(own);
    std::sort(m_otherBundlePaths.begin(), m_otherBundlePaths.end());
    auto index = std::make_unique<Index>();
    index->make(own, others);
    SetAside aside = setAside(own, others);
    index->setAsideTexts = std::move(aside.texts);
    m_ownTextsOnly = std::make_shared<const PreparedMatchIdentifiers>(makeMatchIdentifiers(aside.narrowed));
    m_index = std::move(index);
}

OtherApplicationClaims::~OtherApplicationClaims() = default;

bool OtherApplicationClaims::nameBelongsToAnother(const TextForms& name) const {
    QSet<QString> own, other; // each identifier once, however often the name holds it
    m_index->findInLowercased(m_index->bundleIdentifiers, name,
                              [&](QStringView text, const QList<int>&) { other.insert(text.toString()); });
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
    const QString lowercasedProgram = composedLowercase(QDir::cleanPath(program));
    // The longest bundle path that holds the program decides: this application's, or another's.
    for (qsizetype end = lowercasedProgram.lastIndexOf(QLatin1Char('/')); end > 0;
         end = lowercasedProgram.lastIndexOf(QLatin1Char('/'), end - 1)) {
        const QStringView folder = QStringView(lowercasedProgram).first(end);
        if (folder == m_ownBundlePath)
            return false;
        if (std::binary_search(m_otherBundlePaths.cbegin(), m_otherBundlePaths.cend(), folder,
                               [](const auto& a, const auto& b) { return QStringView(a) < QStringView(b); }))
            return true;
    }
    return false;
}

QHash<int, Closeness> OtherApplicationClaims::rivals(const QString& name, const TextForms& forms,
                                                     FileType type) const {
    QHash<int, Closeness> rivals;
    const auto claim = [&rivals](const QList<int>& applications, Closeness closeness) {
        for (int index : applications) {
            Closeness& best = rivals[index];
            best = std::max(best, closeness);
        }
    };
    const Index& index = *m_index;
    claim(index.exact.applications(forms.lowercased()), exactly);
    claim(index.exact.applications(forms.compact()), exactly);
    claim(index.compactNames.applications(withoutVersion(forms.compact())), exactly);
    const QStringView vendor = domainWord(forms.lowercased());
    claim(index.compactNames.applications(vendor), byIdentifierOfLength(vendor.size()));
    const auto byIdentifier = [&claim](QStringView text, const QList<int>& applications) {
        claim(applications, byIdentifierOfLength(text.size()));
    };
    index.findInLowercased(index.bundleIdentifiers, forms, byIdentifier);
    index.findInCompact(index.compactBundleIdentifiers, forms, byIdentifier);
    if (type == FileType::crashReports) {
        const QString& lowercasedName = forms.lowercased();
        for (qsizetype at = 1; at + 1 < lowercasedName.size(); ++at) {
            if (continuesAsReport(lowercasedName, at))
                claim(index.processNames.applications(QStringView(lowercasedName).first(at)),
                      byIdentifierOfLength(at));
        }
    }
    // Two tokens, shared with the name's tokens or found inside it.
    QHash<int, QSet<QString>> tokensOf;
    const auto addToken = [&](QStringView token, const QList<int>& applications) {
        for (int application : applications)
            tokensOf[application].insert(token.toString());
    };
    for (const QString& token : leftoverTokens(name))
        addToken(token, index.tokens.applications(token));
    index.findInLowercased(index.tokens, forms, addToken);
    index.findInCompact(index.tokens, forms, addToken);
    for (auto it = tokensOf.cbegin(); it != tokensOf.cend(); ++it) {
        if (it.value().size() > 1)
            claim({it.key()}, byTokens(it.value().size()));
    }
    return rivals;
}

QList<int> OtherApplicationClaims::carriers(const TextForms& name) const {
    QList<int> found, any;
    for (const auto& [text, carriers] : m_index->setAsideTexts) {
        any += carriers;
        if (name.containsAtWordEdges(text) || name.compactContainsAtWordEdges(text))
            found += carriers;
    }
    return found.isEmpty() ? any : found;
}
