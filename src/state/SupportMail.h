#pragma once

#include <QString>
#include <QVariantMap>

// The "Contact Support…" mail: a mailto link carrying the application's name and version and the
// machine it runs on.
namespace SupportMail {

// The support address this build was configured with.
QString supportAddress();

// The link for an information dictionary, an operating-system string and a device string.
QString link(const QVariantMap& infoDictionary, const QString& system, const QString& device,
             const QString& address = supportAddress());

// Builds the link for the running application and machine and opens it with the desktop's mail handler;
// a link that does not parse does nothing.
void openSupportMail(const QVariantMap& infoDictionary);

} // namespace SupportMail
