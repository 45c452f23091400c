/*
 * Declares the helper's log category at info level and keeps what it logs readable. install puts a
 * handler in front of Qt's previous one that escapes line breaks, so each message stays on one
 * line; escapeForDisplay also writes out unprintable, blank-looking and stacked characters.
 */
#include "HelperLog.h"

Q_LOGGING_CATEGORY(helperLog, "brivane.helper", QtInfoMsg)

namespace {

// The handler Qt had before install; escapedHandler forwards to it, so it stays null until install
// runs.
QtMessageHandler defaultHandler = nullptr;

// Besides the Unicode line and paragraph separators, the listed control characters count as breaks
// too.
bool breaksLine(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return c == 0x0B || c == 0x0C || c == 0x0D || (c >= 0x1C && c <= 0x1E) || c == 0x85;
    }
}

void escapedHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    defaultHandler(type, context, helperlog::escapeLineBreaks(message));
}

} // namespace

QString helperlog::escapeLineBreaks(const QString& text) {
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (breaksLine(c.unicode()))
            escaped += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            escaped += c;
    }
    return escaped;
}

QString helperlog::escapeForDisplay(const QString& text) {
    // Marks draw over the character before them: a base character keeps a few (accents, as decomposed
    // names have them), and a longer run, one with no base or an enclosing mark is written out, as are
    // the fillers that show as blank space.
    constexpr qsizetype marksKept = 2;
    const auto isMark = [](char32_t c) {
        const QChar::Category category = QChar::category(c);
        return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
               category == QChar::Mark_Enclosing;
    };
    const auto isFiller = [](char32_t c) {
        return c == 0x115F || c == 0x1160 || c == 0x3164 || c == 0xFFA0;
    };
    const QList<uint> characters = text.toUcs4();
    QString escaped;
    escaped.reserve(text.size());
    bool base = false; // whether the last character written plainly can carry marks
    for (qsizetype i = 0; i < characters.size(); ++i) {
        const char32_t c = characters.at(i);
        qsizetype run = 0;
        // Takes the whole run of marks at once, so it is judged, written and skipped together.
        if (isMark(c)) {
            while (i + run < characters.size() && isMark(characters.at(i + run)))
                ++run;
        }
        bool plain = QChar::isPrint(c) && !breaksLine(c) && !isFiller(c) && c != U'\\';
        if (run > 0) {
            bool enclosing = false;
            for (qsizetype k = 0; k < run; ++k)
                enclosing = enclosing || QChar::category(characters.at(i + k)) == QChar::Mark_Enclosing;
            // A run is kept only on a plain, non-space base, with at most marksKept marks and none
            // enclosing: 'e' with one accent stays, 'e' with three marks is written as three
            // escapes.
            plain = base && run <= marksKept && !enclosing;
        }
        const qsizetype count = run > 0 ? run : 1;
        for (qsizetype k = 0; k < count; ++k) {
            const char32_t d = characters.at(i + k);
            // Backslashes are always doubled, so an escape in the output cannot be mistaken for
            // text.
            if (d == U'\\')
                escaped += QStringLiteral("\\\\");
            else if (plain)
                escaped += QString::fromUcs4(&d, 1);
            else if (d <= 0xFFFF)
                escaped += QStringLiteral("\\u%1").arg(uint(d), 4, 16, QLatin1Char('0'));
            else
                escaped += QStringLiteral("\\U%1").arg(uint(d), 8, 16, QLatin1Char('0'));
        }
        i += count - 1;
        base = run == 0 && plain && !QChar::isSpace(c);
    }
    return escaped;
}

// Must run once: a second call would keep escapedHandler itself as the handler to forward to.
void helperlog::install() {
    defaultHandler = qInstallMessageHandler(escapedHandler);
}
