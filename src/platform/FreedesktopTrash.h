#pragma once

#include "platform/PlatformError.h"
#include "platform/SafePath.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// The freedesktop Trash of one account, as both programs use it: the application for its own user, the
// helper as root for the user signed in at the console. An item on the volume of the home Trash goes
// there; an item on another volume goes to that volume's "$topdir/.Trash/$uid" when ".Trash" is a real
// sticky folder and "$uid" the account's own, private folder, else to "$topdir/.Trash-$uid", the
// account's own and private (made when missing). A Trash folder that is a link or someone else's is
// never used: the item then stays where it is. Every folder this makes belongs to the account, mode 0700.
class FreedesktopTrash {
public:
    // The home Trash is the folder levels below base, which must exist; base is opened as baseLinks says,
    // the levels never through a link and made for the account when missing. accountName is for texts.
    FreedesktopTrash(QString accountName, quint32 uid, QString base, QStringList levels,
                     SafePath::Links baseLinks);

    // The Trash of this process's own account: "Trash" in the XDG data folder, which is made when missing.
    static FreedesktopTrash ofCurrentUser();
    // The Trash of the account uid whose home folder is home: home/.local/share/Trash, no level of which
    // is followed through a link.
    static FreedesktopTrash inHome(const QString& accountName, quint32 uid, const QString& home);

    // Moves the item at the absolute, clean path into the Trash with its information file, written and
    // synced before the item moves. links says whether the folders above the item may be links. A
    // failure of the Trash itself is in errorDomain with a text that names the Trash; a failure of the
    // item is its file error. Either way the item and the Trash are as they were. An information file
    // whose item is absent (a move killed between the two) is removed on the way.
    std::optional<PlatformError> moveToTrash(const QString& path, SafePath::Links links) const;

    // The n-th name tried in files/ for an item named name: the name, then "stem n.extension". A name
    // whose information file would not fit in maximumNameLength bytes is shortened at a character.
    static QByteArray candidateName(const QByteArray& name, qint64 n, qsizetype maximumNameLength = 255);
    // The information file of an item that was at path (absolute in the home Trash, else relative to
    // the volume's top folder).
    static QByteArray info(const QByteArray& path, const QDateTime& deletionDate);

    static inline const QString errorDomain = QStringLiteral("BrivaneVirur.Trash");
    // Names tried for one item before the Trash counts as full.
    static constexpr qint64 maximumCandidates = 10000;

private:
    QString m_accountName;
    quint32 m_uid;
    QString m_base;
    QStringList m_levels;
    SafePath::Links m_baseLinks;
};
