#include "HelperLog.h"

Q_LOGGING_CATEGORY(helperLog, "brivane.helper", QtInfoMsg)

namespace {

QtMessageHandler defaultHandler = nullptr;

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
    QString escaped;
    escaped.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        if (c == U'\\')
            escaped += QStringLiteral("\\\\");
        else if (QChar::isPrint(c) && !breaksLine(c))
            escaped += QString::fromUcs4(&c, 1);
        else if (c <= 0xFFFF)
            escaped += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
        else
            escaped += QStringLiteral("\\U%1").arg(uint(c), 8, 16, QLatin1Char('0'));
    }
    return escaped;
}

void helperlog::install() {
    defaultHandler = qInstallMessageHandler(escapedHandler);
}
