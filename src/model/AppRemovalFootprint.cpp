/*
 * Normalizes the footprint's string and path lists: trim, drop empty entries, remove duplicates by
 * canonical form, and sort. It derives match tokens from the names and identifiers and encodes the
 * footprint as a variant map, JSON or a binary property list. Decoding goes through
 * fromVariantMap, which needs appBundlePath as a string and every list key as a list of strings.
 * Decoding does not normalize. The seven lists are always paired with their keys by index, in
 * field order, for encoding, decoding and hashing.
 */
#include "AppRemovalFootprint.h"

#include "model/StandardizedPath.h"
#include "model/TextRules.h"
#include "platform/PropertyList.h"

#include <QJsonArray>

#include <algorithm>

namespace {

// Deduplicates by canonical form and sorts by it; the first spelling of each text is kept.
QStringList dedupeAndSort(const QStringList& list) {
    // The sort compares code-point lists lexicographically, so the order is by code point rather
    // than by locale.
    struct Entry {
        QList<uint> codePoints; // of the canonical form
        QString text;
    };
    std::vector<Entry> entries;
    entries.reserve(list.size());
    for (const QString& text : list)
        entries.push_back({canonicalForm(text).toUcs4(), text});
    // A stable sort keeps equal canonical forms in input order, so the first spelling is the one
    // kept. For example, if "X" and "x" had the same canonical form, input {"x", "X"} would keep
    // "x".
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.codePoints < b.codePoints; });
    QStringList result;
    result.reserve(entries.size());
    const QList<uint>* previous = nullptr;
    for (const Entry& entry : entries) {
        // After sorting, equal canonical forms are adjacent, so comparing with the previous kept
        // entry is enough. The pointer stays valid because entries is not modified in this loop.
        if (previous && *previous == entry.codePoints)
            continue;
        result.append(entry.text);
        previous = &entry.codePoints;
    }
    return result;
}

QStringList trimmedNonEmpty(const QStringList& list) {
    QStringList result;
    result.reserve(list.size());
    for (const QString& text : list) {
        QString trimmed = text.trimmed();
        if (!trimmed.isEmpty())
            result.append(std::move(trimmed));
    }
    return result;
}

// Must stay in the same order as lists() below, since index i pairs a key with a field.
const char* const listKeys[] = {"knownNames",      "bundleIdentifiers", "appGroupIdentifiers",
                                "executableNames", "appExtensionPaths", "loginItemPaths",
                                "matchTokens"};

// The seven lists in field order, for the encodings and the hash.
template <typename Footprint> auto lists(Footprint& f) {
    // Written as a template so one function serves both const and mutable footprints; the pointers
    // are const in the first case.
    return std::array{&f.knownNames,        &f.bundleIdentifiers, &f.appGroupIdentifiers, &f.executableNames,
                      &f.appExtensionPaths, &f.loginItemPaths,    &f.matchTokens};
}

// Accepts a string list, or a variant list whose elements are all strings. One non-string element,
// or a missing key (an invalid variant), rejects the value. An empty variant list gives an empty
// list.
std::optional<QStringList> stringList(const QVariant& value) {
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QStringList strings;
    for (const QVariant& element : value.toList()) {
        if (element.typeId() != QMetaType::QString)
            return std::nullopt;
        strings.append(element.toString());
    }
    return strings;
}

} // namespace

QStringList AppRemovalFootprint::normalizeStrings(const QStringList& list) {
    return dedupeAndSort(trimmedNonEmpty(list));
}

QStringList AppRemovalFootprint::normalizePaths(const QStringList& list) {
    QStringList paths = trimmedNonEmpty(list);
    // Standardizing before deduplication makes different spellings of the same path collapse into
    // one entry.
    for (QString& path : paths)
        path = standardizedPath(path);
    return dedupeAndSort(paths);
}

const QSet<QString>& AppRemovalFootprint::matchTokenStopWords() {
    static const QSet<QString> words{
        QStringLiteral("app"),          QStringLiteral("appex"),     QStringLiteral("application"),
        QStringLiteral("applications"), QStringLiteral("container"), QStringLiteral("containers"),
        QStringLiteral("debug"),        QStringLiteral("group"),     QStringLiteral("helper"),
        QStringLiteral("mac"),          QStringLiteral("release"),   QStringLiteral("widget")};
    return words;
}

QStringList AppRemovalFootprint::makeMatchTokens(const QStringList& knownNames,
                                                 const QStringList& bundleIdentifiers,
                                                 const QStringList& appGroupIdentifiers,
                                                 const QStringList& executableNames) {
    QStringList tokens;
    for (const QStringList* texts :
         {&knownNames, &bundleIdentifiers, &appGroupIdentifiers, &executableNames}) {
        for (const QString& text : *texts) {
            for (const QString& candidate : tokenCandidates(text)) {
                // Candidates shorter than 4 graphemes are dropped. The stop-word check is an exact
                // set lookup.
                if (graphemeLength(candidate) >= 4 && !matchTokenStopWords().contains(candidate))
                    tokens.append(candidate);
            }
        }
    }
    return normalizeStrings(tokens);
}

QStringList AppRemovalFootprint::allIdentifiers() const {
    // The input order does not matter, because the result is deduplicated and sorted.
    return normalizeStrings(bundleIdentifiers + appGroupIdentifiers + executableNames + knownNames);
}

QVariantMap AppRemovalFootprint::toVariantMap() const {
    QVariantMap map;
    map.insert(QStringLiteral("appBundlePath"), appBundlePath);
    const auto values = lists(*this);
    for (std::size_t i = 0; i < values.size(); ++i)
        map.insert(QLatin1String(listKeys[i]), *values[i]);
    return map;
}

std::optional<AppRemovalFootprint> AppRemovalFootprint::fromVariantMap(const QVariantMap& map) {
    const QVariant path = map.value(QStringLiteral("appBundlePath"));
    // A missing or non-string path makes the whole decode fail, rather than giving an empty path.
    if (path.typeId() != QMetaType::QString)
        return std::nullopt;
    AppRemovalFootprint footprint;
    footprint.appBundlePath = path.toString();
    const auto values = lists(footprint);
    for (std::size_t i = 0; i < values.size(); ++i) {
        auto strings = stringList(map.value(QLatin1String(listKeys[i])));
        if (!strings)
            return std::nullopt;
        *values[i] = std::move(*strings);
    }
    return footprint;
}

QJsonObject AppRemovalFootprint::toJson() const {
    return QJsonObject::fromVariantMap(toVariantMap());
}

std::optional<AppRemovalFootprint> AppRemovalFootprint::fromJson(const QJsonObject& object) {
    // QJsonObject::toVariantMap turns JSON arrays into variant lists, which stringList accepts
    // when every element is a string.
    return fromVariantMap(object.toVariantMap());
}

QByteArray AppRemovalFootprint::toPropertyList() const {
    return PropertyList::writeBinary(toVariantMap());
}

std::optional<AppRemovalFootprint> AppRemovalFootprint::fromPropertyList(const QByteArray& bytes) {
    const auto root = PropertyList::read(bytes);
    // The root must be a dictionary; any other property-list root fails.
    if (!root || root->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return fromVariantMap(root->toMap());
}

size_t qHash(const AppRemovalFootprint& footprint, size_t seed) {
    seed = qHash(footprint.appBundlePath, seed);
    for (const QStringList* list : lists(footprint)) {
        // Each list's size is mixed in before its elements, so where the lists split matters. For
        // example, lists ["ab"], [] and [], ["ab"] feed different sequences into the hash.
        seed = qHashMulti(seed, list->size());
        for (const QString& element : *list)
            seed = qHash(element, seed);
    }
    return seed;
}
