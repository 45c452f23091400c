#pragma once

#include "model/AppRemovalFootprint.h"
#include "model/FileType.h"
#include "model/MatchIdentifiers.h"
#include "model/Registration.h"
#include "model/TextRules.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <optional>

class OtherApplicationClaims;

// Whether an entry of a Library search folder belongs to the application. name is the entry's last
// path component, path its full path as formed from the search folder, searchFolder the path of that
// folder. Only the part of path below searchFolder may count as evidence of ownership by token or
// identifier: the folder's own path (the home folder, "Google/Chrome" above NativeMessagingHosts …)
// would otherwise vouch for every entry in it. When path does not lie below searchFolder, the name
// alone is that part. identifiers may be null; it is then built from footprint.
bool matchesLeftover(const QString& name, const QString& path, const QString& searchFolder, FileType type,
                     const AppRemovalFootprint& footprint, const MatchIdentifiers* identifiers = nullptr);

// How closely an application's rules claim an entry, as a rank: by tokens, the more distinct ones the
// closer; by an identifier, a program inside the bundle or a process name, the longer the closer;
// exactly, the entry being named after the application. Zero when they do not claim it.
using Closeness = int;
inline constexpr Closeness byIdentifier = 1000, exactly = 1 << 30;
inline Closeness byTokens(qsizetype count) {
    return Closeness(std::clamp<qsizetype>(count, 1, byIdentifier - 1));
}
inline Closeness byIdentifierOfLength(qsizetype length) {
    return byIdentifier + Closeness(std::min<qsizetype>(length, exactly - byIdentifier - 1));
}

// How the search takes an entry: not at all, listed for the user to decide, or selected for removal.
enum class LeftoverVerdict { rejected, proposed, selected };

struct LeftoverJudgement {
    LeftoverVerdict verdict = LeftoverVerdict::rejected;
    // Listed unselected because these other applications may own it too; sorted.
    QStringList alsoMatches;
};

// What ties the program a registration runs to the application: it lies in the application's bundle,
// in a bundle of the same name elsewhere (a copy moved away from where it was registered), or in a
// folder named after the application or one of its bundle identifiers ("Application Support/Tool",
// "org.pqrs/Karabiner-Elements"). Nothing else does, whatever the registration is called.
struct ProgramTie {
    enum Kind { none, bundle, copy, namedFolder } kind = none;
    QString folder; // of copy and namedFolder: the folder of the path that names the application, lowercased
};
ProgramTie programTie(const QString& program, const MatchIdentifiers& identifiers);

// A registration file of a folder as the rules read it: the file, and the program it runs with what
// ties that to the application.
struct RegistrationState {
    std::optional<RegistrationFile> file;
    QString runs; // empty when nothing was read or it runs nothing
    ProgramTie tie;
    const Registration* registration() const {
        return file && file->registration ? &*file->registration : nullptr;
    }
};

// The rules for the entries of one search folder: what they ask of the folder's own path is worked out
// once, and each entry is then judged by its name alone, exactly as matchesLeftover judges it. A plain
// ASCII name is judged without Unicode tables and without allocating. Keeps buffers between names: one
// matcher per folder and thread.
class LeftoverFolderMatcher {
public:
    // claims, when given, must outlive the matcher. Registration files (launch agents, manifests) are
    // read through reader, and judged by what it read.
    LeftoverFolderMatcher(const QString& folder, FileType type, const AppRemovalFootprint& footprint,
                          std::shared_ptr<const PreparedMatchIdentifiers> identifiers,
                          const OtherApplicationClaims* claims = nullptr,
                          RegistrationReader reader = readRegistrationFile);
    ~LeftoverFolderMatcher();

    // name is an entry of the folder (no "/" in it).
    bool matches(const QString& name);
    // The rules, then what the other applications claim. What a registration runs decides first: a
    // program in another application's bundle is that one's, and another application whose folder or
    // bundle name ties the program as well contests it.
    LeftoverJudgement judge(const QString& name);
    // The registration file of the last name judged, as it was read; none when it is no registration
    // file or none could be opened.
    const std::optional<RegistrationFile>& registrationFile() const { return m_registration.file; }

private:
    QString entryPath(const QString& name) const;
    bool isManifest(const QString& name) const;
    // The rules for a name whose forms are made and whose registration file is read.
    bool rulesHold(const QString& name);
    // How closely this application claims a name that matches() has just accepted.
    Closeness closeness(const QString& name) const;
    // Whether the name holds a match token that no other application carries.
    bool holdsOwnToken(const TextForms& forms) const;
    // Unselected, naming the other applications; selected when there are none.
    LeftoverJudgement contestedBy(QList<int> contestants) const;

    QString m_folder;
    FileType m_type;
    const AppRemovalFootprint& m_footprint;
    std::shared_ptr<const PreparedMatchIdentifiers> m_prepared;
    const OtherApplicationClaims* m_claims;
    std::unique_ptr<LeftoverFolderMatcher> m_ownTextsOnly; // judges with the texts no one else has
    bool m_nameIsPathBelow; // the part of an entry's path below the folder is its name
    bool m_launchAgents, m_nativeMessagingHosts;
    TextForms m_forms;
    RegistrationReader m_read;
    RegistrationState m_registration; // of the last name
    bool m_byAnotherVendor = false;   // the last name was taken only as a vendor's named like the application
};

bool isLaunchAgentPath(const QString& path, FileType type);
bool isNativeMessagingManifestPath(const QString& path, FileType type);
bool isContainerPath(const QString& path);

// The shapes of names that the rules and the other applications' claims both read.
// A compact name less the version that follows it ("rider20261", "anytype2"); empty when no digit ends
// it or nothing else is left.
QStringView withoutVersion(const QString& compactName);
// The vendor's word of an identifier in reverse domain order ("openemu" of "org.openemu.atari800.plist"):
// the second of at least three dot-separated parts; empty for anything else.
QStringView domainWord(const QString& lowercasedName);
// The part before the only dot of a name that is one identifier and one extension of letters and
// digits ("digikam" of "digikam.plist"); empty for any other name.
QStringView identifierOfFile(const QString& lowercasedName);
// A crash report names the process it tells of, then "_" or "-" and the date: whether the name goes on
// that way after its first length characters.
bool continuesAsReport(const QString& lowercasedName, qsizetype length);
