#include "LeftoverRules.h"

#include "model/OtherApplicationClaims.h"
#include "platform/CaseInsensitiveCollator.h"

#include <QDir>
#include <QFileInfo>

// A compact name less the version that follows it ("rider20261", "anytype2"); empty when no digit ends
// it or nothing else is left.
QStringView withoutVersion(const QString& compactName) {
    qsizetype end = compactName.size();
    while (end > 0 && compactName.at(end - 1).isDigit())
        --end;
    return end < compactName.size() && end > 0 ? QStringView(compactName).first(end) : QStringView();
}

// The vendor's word of an identifier in reverse domain order ("openemu" of "org.openemu.atari800.plist"):
// the second of at least three dot-separated parts; empty for anything else.
QStringView domainWord(const QString& lowercasedName) {
    const qsizetype first = lowercasedName.indexOf(QLatin1Char('.'));
    const qsizetype second = first > 0 ? lowercasedName.indexOf(QLatin1Char('.'), first + 1) : -1;
    if (second <= first + 1 || second + 1 >= lowercasedName.size())
        return {};
    return QStringView(lowercasedName).sliced(first + 1, second - first - 1);
}

// The name of a file named after one identifier with one extension ("digikam" of "digikam.plist",
// "digikam.savedstate"): the part before its only dot, when an extension of letters and digits follows;
// empty for any other name.
QStringView identifierOfFile(const QString& lowercasedName) {
    const qsizetype dot = lowercasedName.indexOf(QLatin1Char('.'));
    if (dot < 1 || dot + 1 >= lowercasedName.size())
        return {};
    const QStringView extension = QStringView(lowercasedName).sliced(dot + 1);
    if (!std::all_of(extension.cbegin(), extension.cend(), [](QChar c) { return c.isLetterOrNumber(); }))
        return {};
    return QStringView(lowercasedName).first(dot);
}

// A crash report names the process it tells of, then "_" or "-" and the date: whether the name goes on
// that way after its first length characters.
bool continuesAsReport(const QString& lowercasedName, qsizetype length) {
    if (length < 1 || length + 1 >= lowercasedName.size())
        return false;
    const QChar c = lowercasedName.at(length);
    return (c == QLatin1Char('_') || c == QLatin1Char('-')) && lowercasedName.at(length + 1).isDigit();
}

namespace {

// An identifier of a vendor named like the application ("org.openemu.Atari800.plist" for OpenEmu): the
// application's own vendor when the vendor's part lies in its identifiers ("dropbox" in
// com.getdropbox.dropbox) or the identifier begins with one of their vendors ("jetbrains.clion.x1.plist"
// for com.jetbrains.CLion); else perhaps another's, named like it ("org.courier.desktop.plist" for
// io.postbird.courier), which only the user can tell.
enum class VendorMatch { none, own, another };

VendorMatch byVendor(const PreparedMatchIdentifiers& ids, const QString& lowercasedName) {
    const QStringView vendor = domainWord(lowercasedName);
    if (!ids.compactNames.contains(vendor))
        return VendorMatch::none;
    if (ids.vendorNames.contains(vendor) ||
        ids.vendorParts.contains(QStringView(lowercasedName).first(lowercasedName.indexOf(QLatin1Char('.')))))
        return VendorMatch::own;
    return VendorMatch::another;
}

// At least two distinct tokens of the set are match tokens.
bool sharesTwoTokens(const QSet<QString>& tokens, const QSet<QString>& matchTokens) {
    int shared = 0;
    for (const QString& token : tokens) {
        if (matchTokens.contains(token) && ++shared > 1)
            return true;
    }
    return false;
}

// Adds the match tokens among the leftover tokens of a lowercased string to shared, by position; true once
// two distinct ones are there.
bool addSharedTokens(const QString& lowercasedString, TextForms& forms,
                     const PreparedMatchIdentifiers::StringSet& matchTokens, QSet<qsizetype>& shared) {
    const auto add = [&](QStringView token) {
        const qsizetype index = matchTokens.indexOf(token);
        if (index >= 0)
            shared.insert(index);
        return shared.size() > 1;
    };
    forms.assign(lowercasedString);
    if (!forms.isAscii()) {
        for (const QString& token : leftoverTokens(lowercasedString)) {
            if (add(token))
                return true;
        }
        return false;
    }
    // Lowercased ASCII has no camel case to split: its words are its runs of letters and digits.
    bool two = false;
    forEachSeparatedWord(lowercasedString,
                         [&](QStringView word) { two = two || (word.size() >= 4 && add(word)); });
    return two || (forms.compact().size() >= 6 && add(forms.compact()));
}

// A registration that names no program is judged by its label as the content rules judge a string:
// the bundle's path or an identifier in it, or two match tokens.
bool labelMatches(const QString& label, const PreparedMatchIdentifiers& prepared) {
    if (label.isEmpty())
        return false;
    TextForms forms, lowercasedForms;
    forms.assign(label);
    if (forms.containsAtWordEdges(prepared.identifiers().bundlePathPrefix) ||
        prepared.lowercasedExactNeedles.anyFoundAtWordEdges(forms))
        return true;
    QSet<qsizetype> shared;
    return addSharedTokens(forms.lowercased(), lowercasedForms, prepared.matchTokens, shared);
}

// The folders of a path that say nothing of whose a program is: the system's layout, the bundle's.
bool isLayoutFolder(const QString& lowercasedFolder) {
    static const QSet<QString> layout = {"applications", "application support",
                                         "library",      "users",
                                         "home",         "usr",
                                         "local",        "bin",
                                         "sbin",         "opt",
                                         "contents",     "macos",
                                         "resources",    "helpers",
                                         "frameworks",   "utilities",
                                         "system",       "private",
                                         "var",          "tmp",
                                         "share",        "lib",
                                         "libexec",      "etc",
                                         "launchagents", "nativemessaginghosts",
                                         "support"};
    return layout.contains(lowercasedFolder);
}

// A manifest named after the application: its stem holds one of the identifiers.
bool stemNamesApplication(const QString& name, const PreparedMatchIdentifiers& prepared) {
    TextForms stem;
    stem.assign(QFileInfo(name).completeBaseName());
    return prepared.lowercasedExactNeedles.anyFoundAtWordEdges(stem);
}

// The registration file an entry is, read into state: a launch agent, or a manifest when manifest.
void readRegistration(const QString& path, bool agent, bool manifest, const RegistrationReader& read,
                      const MatchIdentifiers& ids, RegistrationState& state) {
    state = {};
    if (!agent && !manifest)
        return;
    state.file = read(path, manifest ? RegistrationKind::manifest : RegistrationKind::launchAgent);
    if (const Registration* registration = state.registration()) {
        state.runs = registration->runs();
        if (!state.runs.isEmpty())
            state.tie = programTie(state.runs, ids);
    }
}

bool namesProcess(const QString& lowercasedName, const QSet<QString>& processNames) {
    for (qsizetype at = 1; at + 1 < lowercasedName.size(); ++at) {
        if (continuesAsReport(lowercasedName, at) && processNames.contains(lowercasedName.left(at)))
            return true;
    }
    return false;
}

// The tests after the names': a crash report's process, a manifest named after the application, the
// label of a registration that names no program.
bool laterTestsHold(const QString& name, FileType type, bool manifest, const TextForms& forms,
                    const Registration* registration, const PreparedMatchIdentifiers& ids) {
    if (type == FileType::crashReports && namesProcess(forms.lowercased(), ids.identifiers().processNames))
        return true;
    if (manifest && stemNamesApplication(name, ids))
        return true;
    return registration && labelMatches(registration->label, ids);
}

// The part of path below the search folder; the name when path does not lie below it.
QString pathBelow(const QString& name, const QString& path, const QString& searchFolder) {
    QString folder = searchFolder;
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    if (folder.isEmpty())
        return name;
    const qsizetype start = folder == QLatin1String("/") ? 1 : folder.size() + 1;
    if (path.size() <= start || !path.startsWith(folder) || path.at(start - 1) != QLatin1Char('/'))
        return name;
    return path.mid(start);
}

bool isLowercasedContainerPath(const QString& lowercasedPath) {
    return lowercasedPath.contains(QLatin1String("/library/containers/")) ||
           lowercasedPath.contains(QLatin1String("/library/group containers/"));
}

bool isLowercasedLaunchAgentsPath(const QString& lowercasedPath) {
    return lowercasedPath.contains(QLatin1String("/launchagents/"));
}

bool isLowercasedNativeMessagingHostsPath(const QString& lowercasedPath) {
    return lowercasedPath.contains(QLatin1String("/nativemessaginghosts/"));
}

bool hasJsonExtension(const QString& path) {
    return QFileInfo(path).suffix().toLower() == QLatin1String("json");
}

} // namespace

bool isLaunchAgentPath(const QString& path, FileType type) {
    return type == FileType::helper && isLowercasedLaunchAgentsPath(composedLowercase(path));
}

bool isNativeMessagingManifestPath(const QString& path, FileType type) {
    return type == FileType::helper && isLowercasedNativeMessagingHostsPath(composedLowercase(path)) &&
           hasJsonExtension(path);
}

bool isContainerPath(const QString& path) {
    return isLowercasedContainerPath(composedLowercase(path));
}

ProgramTie programTie(const QString& program, const MatchIdentifiers& identifiers) {
    const QString path = composedLowercase(QDir::cleanPath(program));
    const QString bundle = QDir::cleanPath(identifiers.bundlePathPrefix);
    if (bundle.size() > 1 && path.startsWith(bundle) &&
        (path.size() == bundle.size() || path.at(bundle.size()) == QLatin1Char('/')))
        return {ProgramTie::bundle, {}};
    QStringList folders = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!folders.isEmpty())
        folders.removeLast(); // the program's own name
    // A home folder is named after its account, not after an application.
    if (folders.size() >= 2 &&
        (folders.first() == QLatin1String("users") || folders.first() == QLatin1String("home")))
        folders.remove(0, 2);
    const QString bundleName = QFileInfo(bundle).fileName();
    for (const QString& folder : std::as_const(folders)) {
        if (QFileInfo(folder).suffix() == QLatin1String("app")) {
            if (folder == bundleName)
                return {ProgramTie::copy, folder};
            continue;
        }
        if (isLayoutFolder(folder))
            continue;
        if (identifiers.lowercasedBundleIdentifiers.contains(folder) ||
            (isDistinctiveName(folder) && (identifiers.appNameVariants.contains(folder) ||
                                           identifiers.appNameVariants.contains(compactForm(folder)))))
            return {ProgramTie::namedFolder, folder};
    }
    return {};
}

namespace {

// Tests 5 to 8 and 10, cheapest first. The application-scripts and container tests need no place here:
// the identifiers they hold an entry's name against are exact identifiers too. below is the part of the
// entry's path below the search folder when that is more than the name, else null. Every text is looked
// for at word edges; in the compact name those are the edges of the name it was made from.
bool nameTestsHold(const PreparedMatchIdentifiers& ids, const TextForms& name, const TextForms* below) {
    const QString& lowercasedName = name.lowercased();
    const QString& compactName = name.compact();
    if (ids.appNameVariants.contains(compactName) || ids.appNameVariants.contains(lowercasedName))
        return true;
    if (ids.normalizedExactIdentifiers.contains(compactName) ||
        ids.lowercasedExactIdentifiers.contains(lowercasedName))
        return true;
    if (ids.compactNames.contains(withoutVersion(compactName)) ||
        byVendor(ids, lowercasedName) == VendorMatch::own ||
        ids.singlePartIdentifiers.contains(identifierOfFile(lowercasedName)))
        return true;

    // Tests 5, 6 and 10 in one pass over each text: a bundle identifier where it counts, or a second
    // distinct match token in any of them.
    const QString* firstToken = nullptr;
    const auto tests = [&firstToken](bool bundleIdentifierCounts) {
        return [&firstToken, bundleIdentifierCounts](const QString& text, unsigned sets) {
            if (bundleIdentifierCounts && (sets & PreparedMatchIdentifiers::bundleIdentifierSet))
                return true;
            if (!(sets & PreparedMatchIdentifiers::matchTokenSet))
                return false;
            if (!firstToken)
                firstToken = &text;
            return text != *firstToken;
        };
    };
    const auto compactEdge = [&name](qsizetype at) { return name.isCompactEdge(at); };
    if (!below)
        return ids.nameNeedles.findAtWordEdges(name, tests(true)) ||
               ids.compactNeedles.find(compactName, compactEdge, compactEdge, tests(true));
    // The name begins with a bundle identifier, or the part below the folder contains one.
    for (const QString& identifier : ids.identifiers().containedBundleIdentifiers) {
        if (name.beginsAtWordEdge(identifier))
            return true;
    }
    return ids.nameNeedles.findAtWordEdges(*below, tests(true)) ||
           ids.compactNeedles.find(compactName, compactEdge, compactEdge, tests(true)) ||
           ids.nameNeedles.findAtWordEdges(name, tests(false));
}

// Test 9 for a name whose other tests failed. Every token of a name lies inside its compact form from
// the start of one of its words, so unless two distinct match tokens occur there, the tokens need not be
// made.
bool nameSharesTwoTokens(const PreparedMatchIdentifiers& ids, const QString& name, const TextForms& forms) {
    const QString* first = nullptr;
    const bool twoInside = ids.compactNeedles.find(
        forms.compact(), [&forms](qsizetype at) { return forms.mayStartWord(at); },
        [](qsizetype) { return true; },
        [&first](const QString& text, unsigned sets) {
            if (!(sets & PreparedMatchIdentifiers::matchTokenSet))
                return false;
            if (!first)
                first = &text;
            return text != *first;
        });
    return twoInside && sharesTwoTokens(leftoverTokens(name), ids.identifiers().matchTokens);
}

} // namespace

namespace {

// The rules for one entry, its name's forms made and its registration file (when it is one) read, and
// whether only a vendor named like the application took it.
bool judgeByRules(const QString& name, const QString& path, const QString& searchFolder, FileType type,
                  bool manifest, const PreparedMatchIdentifiers& ids, const TextForms& forms,
                  const RegistrationState& registration, bool& byAnotherVendor) {
    byAnotherVendor = false;
    // What a registration runs decides by itself.
    if (!registration.runs.isEmpty())
        return registration.tie.kind != ProgramTie::none;
    // Every test of ownership looks only below the search folder.
    const QString below = pathBelow(name, path, searchFolder);
    TextForms belowForms;
    belowForms.assign(below);

    // The tests are independent, so the cheap ones run first.
    if (nameTestsHold(ids, forms, below == name ? nullptr : &belowForms))
        return true;

    QSet<QString> entryTokens = leftoverTokens(name);
    if (below != name)
        entryTokens.unite(leftoverTokens(below));
    if (sharesTwoTokens(entryTokens, ids.identifiers().matchTokens) ||
        laterTestsHold(name, type, manifest, forms, registration.registration(), ids))
        return true;
    byAnotherVendor = byVendor(ids, forms.lowercased()) == VendorMatch::another;
    return byAnotherVendor;
}

} // namespace

bool matchesLeftover(const QString& name, const QString& path, const QString& searchFolder, FileType type,
                     const AppRemovalFootprint& footprint, const MatchIdentifiers* identifiers) {
    const PreparedMatchIdentifiers ids(identifiers ? *identifiers : makeMatchIdentifiers(footprint));
    const bool manifest = isNativeMessagingManifestPath(path, type);
    RegistrationState registration;
    readRegistration(path, isLaunchAgentPath(path, type), manifest, readRegistrationFile, ids.identifiers(),
                     registration);
    TextForms forms;
    forms.assign(name);
    bool byAnotherVendor = false;
    return judgeByRules(name, path, searchFolder, type, manifest, ids, forms, registration, byAnotherVendor);
}

LeftoverFolderMatcher::LeftoverFolderMatcher(const QString& folder, FileType type,
                                             const AppRemovalFootprint& footprint,
                                             std::shared_ptr<const PreparedMatchIdentifiers> identifiers,
                                             const OtherApplicationClaims* claims, RegistrationReader reader)
    : m_folder(folder)
    , m_type(type)
    , m_footprint(footprint)
    , m_prepared(std::move(identifiers))
    , m_claims(claims)
    , m_read(std::move(reader)) {
    if (m_claims)
        m_ownTextsOnly =
            std::make_unique<LeftoverFolderMatcher>(folder, type, footprint, m_claims->ownTextsOnly());
    const QString probe = QStringLiteral("x");
    m_nameIsPathBelow = pathBelow(probe, entryPath(probe), m_folder) == probe;
    // The kinds of folder are told by texts that begin and end with "/". A name holds no "/", so in an
    // entry's path such a text lies within the folder's path and the separator after it, and the
    // lowercased and composed path is that of the folder and separator followed by that of the name.
    const QString folderPath = composedLowercase(m_folder + QLatin1Char('/'));
    m_launchAgents = m_type == FileType::helper && isLowercasedLaunchAgentsPath(folderPath);
    m_nativeMessagingHosts = m_type == FileType::helper && isLowercasedNativeMessagingHostsPath(folderPath);
}

LeftoverFolderMatcher::~LeftoverFolderMatcher() = default;

LeftoverJudgement LeftoverFolderMatcher::judge(const QString& name) {
    if (!matches(name))
        return {};
    if (!m_claims)
        return contestedBy({});
    if (!m_registration.runs.isEmpty()) {
        // The longest bundle that holds the program is its application's.
        if (m_claims->programBelongsToAnother(m_registration.runs))
            return {};
        QList<int> contestants;
        if (!m_registration.tie.folder.isEmpty()) {
            QString folder = m_registration.tie.folder;
            if (m_registration.tie.kind == ProgramTie::copy)
                folder = QFileInfo(folder).completeBaseName();
            TextForms forms;
            forms.assign(folder);
            const QHash<int, Closeness> rivals = m_claims->rivals(folder, forms, m_type);
            for (auto it = rivals.cbegin(); it != rivals.cend(); ++it) {
                if (it.value() == exactly)
                    contestants.append(it.key());
            }
        }
        return contestedBy(contestants);
    }
    if (m_claims->nameBelongsToAnother(m_forms))
        return {};
    if (const Registration* registration = m_registration.registration()) {
        TextForms label;
        label.assign(registration->label);
        if (m_claims->nameBelongsToAnother(label))
            return {};
    }
    const Closeness own = closeness(name);
    QList<int> contestants;
    const QHash<int, Closeness> rivals = m_claims->rivals(name, m_forms, m_type);
    for (auto it = rivals.cbegin(); it != rivals.cend(); ++it) {
        // Named after another application, found here by less.
        if (it.value() == exactly && own != exactly)
            return {};
        if (it.value() >= own)
            contestants.append(it.key());
    }
    // Found only through what others carry too: a token of this application's own that the name holds
    // says otherwise. The others named are those whose rules take it, else those that carry it. The
    // registration is the one read here: it is not read again.
    m_ownTextsOnly->m_forms.assign(name);
    m_ownTextsOnly->m_registration = m_registration;
    if (!m_ownTextsOnly->rulesHold(name) && !holdsOwnToken(m_forms) && contestants.isEmpty())
        contestants = m_claims->carriers(m_forms);
    return contestedBy(contestants);
}

LeftoverJudgement LeftoverFolderMatcher::contestedBy(QList<int> contestants) const {
    // An item that may be another vendor's is listed, never taken unasked.
    if (contestants.isEmpty())
        return {m_byAnotherVendor ? LeftoverVerdict::proposed : LeftoverVerdict::selected, {}};
    QStringList names;
    std::sort(contestants.begin(), contestants.end());
    contestants.erase(std::unique(contestants.begin(), contestants.end()), contestants.end());
    for (int index : contestants)
        names.append(m_claims->nameOf(index));
    const CaseInsensitiveCollator collator;
    std::sort(names.begin(), names.end(),
              [&collator](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return {LeftoverVerdict::proposed, names};
}

bool LeftoverFolderMatcher::holdsOwnToken(const TextForms& forms) const {
    // A token of its own counts where it is not part of one that others carry: "brains" in "JetBrains"
    // is the vendor's word still.
    const QSet<QString>& ownOnly = m_claims->ownTextsOnly()->identifiers().matchTokens;
    const auto holds = [&ownOnly](const PreparedMatchIdentifiers::Needles& needles, const auto& find) {
        QList<std::pair<qsizetype, qsizetype>> carried, own;
        find(needles, [&](const QString& text, unsigned sets, qsizetype end) {
            if (sets & PreparedMatchIdentifiers::matchTokenSet)
                (ownOnly.contains(text) ? own : carried).append({end - text.size(), end});
            return false;
        });
        return std::any_of(own.cbegin(), own.cend(), [&carried](const auto& span) {
            return std::none_of(carried.cbegin(), carried.cend(), [&span](const auto& outer) {
                return outer.first <= span.first && span.second <= outer.second;
            });
        });
    };
    const auto inLowercased = [&forms](const PreparedMatchIdentifiers::Needles& needles, const auto& found) {
        const auto edge = [&forms](qsizetype at) { return forms.isLowercasedEdge(at); };
        needles.findEnding(forms.lowercased(), edge, edge, found);
    };
    const auto inCompact = [&forms](const PreparedMatchIdentifiers::Needles& needles, const auto& found) {
        const auto edge = [&forms](qsizetype at) { return forms.isCompactEdge(at); };
        needles.findEnding(forms.compact(), edge, edge, found);
    };
    return holds(m_prepared->nameNeedles, inLowercased) || holds(m_prepared->compactNeedles, inCompact);
}

Closeness LeftoverFolderMatcher::closeness(const QString& name) const {
    const PreparedMatchIdentifiers& ids = *m_prepared;
    const QString& lowercasedName = m_forms.lowercased();
    const QString& compactName = m_forms.compact();
    const PreparedMatchIdentifiers::StringSet& compactNames = ids.compactNames;
    if (ids.appNameVariants.contains(compactName) || ids.appNameVariants.contains(lowercasedName) ||
        ids.normalizedExactIdentifiers.contains(compactName) ||
        ids.lowercasedExactIdentifiers.contains(lowercasedName) ||
        compactNames.contains(withoutVersion(compactName)))
        return exactly;
    qsizetype longest = -1;
    if (byVendor(ids, lowercasedName) != VendorMatch::none)
        longest = domainWord(lowercasedName).size();
    if (const QStringView identifier = identifierOfFile(lowercasedName);
        ids.singlePartIdentifiers.contains(identifier))
        longest = std::max(longest, identifier.size());
    // One pass over the name for the bundle identifiers and the match tokens it holds.
    QSet<QString> tokens;
    const auto found = [&longest, &tokens](const QString& text, unsigned sets) {
        if (sets & PreparedMatchIdentifiers::bundleIdentifierSet)
            longest = std::max(longest, text.size());
        if (sets & PreparedMatchIdentifiers::matchTokenSet)
            tokens.insert(text);
        return false;
    };
    ids.nameNeedles.findAtWordEdges(m_forms, found);
    ids.compactNeedles.findInCompact(m_forms, found);
    if (m_type == FileType::crashReports) {
        for (const QString& process : ids.identifiers().processNames) {
            if (lowercasedName.startsWith(process) && continuesAsReport(lowercasedName, process.size()))
                longest = std::max(longest, process.size());
        }
    }
    if (longest >= 0)
        return byIdentifierOfLength(longest);
    // The distinct match tokens the name holds, as the others' are counted.
    for (const QString& word : leftoverTokens(name)) {
        if (ids.identifiers().matchTokens.contains(word))
            tokens.insert(word);
    }
    return byTokens(tokens.size());
}

QString LeftoverFolderMatcher::entryPath(const QString& name) const {
    return m_folder + QLatin1Char('/') + name;
}

bool LeftoverFolderMatcher::matches(const QString& name) {
    m_forms.assign(name);
    const QString path = entryPath(name);
    const bool agent = m_nameIsPathBelow ? m_launchAgents : isLaunchAgentPath(path, m_type);
    readRegistration(path, agent, isManifest(name), m_read, m_prepared->identifiers(), m_registration);
    return rulesHold(name);
}

bool LeftoverFolderMatcher::isManifest(const QString& name) const {
    return m_nameIsPathBelow ? m_nativeMessagingHosts && hasJsonExtension(name)
                             : isNativeMessagingManifestPath(entryPath(name), m_type);
}

bool LeftoverFolderMatcher::rulesHold(const QString& name) {
    const bool manifest = isManifest(name);
    if (!m_nameIsPathBelow)
        return judgeByRules(name, entryPath(name), m_folder, m_type, manifest, *m_prepared, m_forms,
                            m_registration, m_byAnotherVendor);
    m_byAnotherVendor = false;
    if (!m_registration.runs.isEmpty())
        return m_registration.tie.kind != ProgramTie::none;
    if (nameTestsHold(*m_prepared, m_forms, nullptr) || nameSharesTwoTokens(*m_prepared, name, m_forms) ||
        laterTestsHold(name, m_type, manifest, m_forms, m_registration.registration(), *m_prepared))
        return true;
    m_byAnotherVendor = byVendor(*m_prepared, m_forms.lowercased()) == VendorMatch::another;
    return m_byAnotherVendor;
}
