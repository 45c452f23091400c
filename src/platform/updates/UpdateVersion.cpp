/*
 * Compares update versions piece by piece. pieces splits a version into runs of digits and runs of
 * letters and drops everything else. compare then walks the pieces both versions share, and
 * rankRest judges whatever the longer version has left.
 */
#include "UpdateVersion.h"

#include <QList>

namespace {

struct Piece {
    bool isNumber;
    QString text; // a number without its leading zeros
};

// For "1.02-beta3" the pieces are 1, 2, beta and 3; "000" keeps a single zero.
QList<Piece> pieces(const QString& version) {
    QList<Piece> result;
    qsizetype i = 0;
    while (i < version.size()) {
        const QChar c = version.at(i);
        if (c.isDigit() || c.isLetter()) {
            const bool number = c.isDigit();
            const qsizetype start = i;
            while (i < version.size() && (number ? version.at(i).isDigit() : version.at(i).isLetter()))
                ++i;
            QString text = version.mid(start, i - start);
            if (number) {
                qsizetype zeros = 0;
                while (zeros < text.size() - 1 && text.at(zeros) == QLatin1Char('0'))
                    ++zeros;
                text.remove(0, zeros);
            }
            result.append({number, text});
        } else {
            ++i;
        }
    }
    return result;
}

// Numbers carry no leading zeros, so the longer string is the larger number: "10" beats "9".
int compareNumbers(const QString& a, const QString& b) {
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

// How the pieces left over in the longer version rank it against the shorter one.
int rankRest(const QList<Piece>& rest, qsizetype from) {
    // A letter piece first means a pre-release (-1) and a non-zero number means a newer version
    // (1); only zeros make the two equal, so "1.0.0" equals "1".
    for (qsizetype i = from; i < rest.size(); ++i) {
        if (!rest.at(i).isNumber)
            return -1;
        if (rest.at(i).text != QLatin1String("0"))
            return 1;
    }
    return 0;
}

int sign(int value) {
    return (value > 0) - (value < 0);
}

} // namespace

int UpdateVersion::compare(const QString& a, const QString& b) {
    const QList<Piece> left = pieces(a);
    const QList<Piece> right = pieces(b);
    const qsizetype common = std::min(left.size(), right.size());
    for (qsizetype i = 0; i < common; ++i) {
        const Piece& l = left.at(i);
        const Piece& r = right.at(i);
        // A number outranks letters at the same place: "1.0.1" is newer than "1.0b".
        if (l.isNumber != r.isNumber)
            return l.isNumber ? 1 : -1;
        const int order = l.isNumber ? compareNumbers(l.text, r.text) : l.text.compare(r.text);
        if (order != 0)
            return sign(order);
    }
    if (left.size() > common)
        return rankRest(left, common);
    // The sign flips because the remaining pieces belong to b.
    return -rankRest(right, common);
}
