#include "Registration.h"

#include "platform/PropertyList.h"
#include "platform/RegularFile.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QString stringOf(const QVariant& value) {
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

QString lowercasedCleanPath(const QString& path) {
    return QDir::cleanPath(path).toLower().normalized(QString::NormalizationForm_C);
}

} // namespace

std::optional<Registration> Registration::ofLaunchAgent(const QVariant& dictionary) {
    if (dictionary.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = dictionary.toMap();
    Registration registration;
    registration.label = stringOf(map.value(QStringLiteral("Label")));
    registration.program = stringOf(map.value(QStringLiteral("Program")));
    if (registration.program.isEmpty()) {
        const QVariantList arguments = map.value(QStringLiteral("ProgramArguments")).toList();
        if (!arguments.isEmpty())
            registration.program = stringOf(arguments.first());
    }
    return registration;
}

std::optional<Registration> Registration::ofManifest(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    return Registration{object.value(QLatin1String("path")).toString(),
                        object.value(QLatin1String("name")).toString()};
}

Registration::Owner Registration::owner(const QString& bundlePath) const {
    if (program.trimmed().isEmpty())
        return Owner::unnamed;
    const QString bundle = lowercasedCleanPath(bundlePath);
    const QString path = lowercasedCleanPath(program);
    // The bundle itself, or a file inside it.
    if (!bundle.isEmpty() && bundle != QLatin1String("/") && path.startsWith(bundle) &&
        (path.size() == bundle.size() || path.at(bundle.size()) == QLatin1Char('/')))
        return Owner::application;
    return Owner::elsewhere;
}

bool Registration::namedAfter(const QString& fileName, const QStringList& bundleIdentifiers) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString stem = (dot > 0 ? fileName.left(dot) : fileName).normalized(QString::NormalizationForm_C);
    for (const QString& identifier : bundleIdentifiers) {
        if (!identifier.isEmpty() &&
            stem.compare(identifier.normalized(QString::NormalizationForm_C), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

std::optional<Registration> readRegistration(const QString& path, bool manifest) {
    const auto bytes = RegularFile::read(path, maximumRegistrationFileSize);
    if (!bytes)
        return std::nullopt;
    if (manifest)
        return Registration::ofManifest(*bytes);
    const auto value = PropertyList::read(*bytes);
    return value ? Registration::ofLaunchAgent(*value) : std::nullopt;
}
