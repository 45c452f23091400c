/*
 * Builds a mailto link whose subject names the application and whose body lists its name, version,
 * operating-system string and device string, then opens it through the desktop. The name and
 * version come from the information dictionary, with fixed fallbacks.
 */
#include "SupportMail.h"

#include "platform/SystemInfo.h"
#include "platform/Workspace.h"

#include <QUrl>

#ifndef BV_SUPPORT_ADDRESS
#define BV_SUPPORT_ADDRESS "support@brivane.com"
#endif

namespace SupportMail {

namespace {

// Only a QString value counts; a missing key or another type gives none, so the caller falls back.
// A string of blanks trims to empty and is still used.
std::optional<QString> trimmedString(const QVariantMap& info, const QString& key) {
    const QVariant value = info.value(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString().trimmed();
}

// RFC 3986's query characters: the unreserved ones, which the encoder keeps anyway, and these.
QByteArray encodedQueryValue(const QString& text) {
    // Spaces and line breaks are escaped: "Support for X" becomes "Support%20for%20X", and each
    // line break becomes %0A.
    return QUrl::toPercentEncoding(text, QByteArrayLiteral("!$&'()*+,;=:@/?"));
}

} // namespace

QString supportAddress() {
    return QStringLiteral(BV_SUPPORT_ADDRESS);
}

QString link(const QVariantMap& infoDictionary, const QString& system, const QString& device,
             const QString& address) {
    const QString name = trimmedString(infoDictionary, QStringLiteral("CFBundleDisplayName"))
                             .value_or(trimmedString(infoDictionary, QStringLiteral("CFBundleName"))
                                           .value_or(QStringLiteral("Brivane Virur")));
    const QString version = trimmedString(infoDictionary, QStringLiteral("CFBundleShortVersionString"))
                                .value_or(QStringLiteral("1.0"));
    const QString subject = QStringLiteral("Support for ") + name;
    // The empty first line leaves room above the "---" separator for the user's own text.
    const QString body = QStringList{QString(),
                                     QStringLiteral("---"),
                                     QStringLiteral("App: ") + name,
                                     QStringLiteral("Version: ") + version,
                                     QStringLiteral("macOS: ") + system,
                                     QStringLiteral("Device: ") + device}
                             .join(u'\n');
    return QStringLiteral("mailto:") + address + QStringLiteral("?subject=") +
           QString::fromLatin1(encodedQueryValue(subject)) + QStringLiteral("&body=") +
           QString::fromLatin1(encodedQueryValue(body));
}

void openSupportMail(const QVariantMap& infoDictionary) {
    // StrictMode makes a link with invalid characters fail isValid rather than be repaired.
    const QUrl url(link(infoDictionary, SystemInfo::operatingSystemVersionString(),
                        SystemInfo::hardwareModelIdentifier()),
                   QUrl::StrictMode);
    if (url.isValid())
        Workspace::openUrl(url);
}

} // namespace SupportMail
