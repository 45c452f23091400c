#pragma once

#include "helper/HelperFileManager.h"
#include "helper/HelperRemovalFootprint.h"
#include "helper/HelperToolPaths.h"
#include "platform/ConsoleUser.h"

#include <QSet>
#include <QString>
#include <QStringList>

// Unregisters what an application registered in the console user's Library before its items go:
// extensions, launch jobs, launch agents, Application Scripts and browser native-messaging manifests.
// Nothing is reported; every failure is absorbed.
class RegisteredItemCleaner {
public:
    explicit RegisteredItemCleaner(ConsoleUserProvider consoleUser, HelperToolPaths tools = {});

    void cleanUpRegisteredItems(const HelperRemovalFootprint& footprint) const;

    void unregisterAppExtensions(const HelperRemovalFootprint& footprint) const;
    void removeLaunchJobs(const HelperRemovalFootprint& footprint) const;
    void removeLaunchAgents(const QString& launchAgentsFolder, const HelperRemovalFootprint& footprint) const;
    bool launchAgentMatches(const QString& propertyListPath, const HelperRemovalFootprint& footprint) const;
    void bootOutLaunchAgent(const QString& propertyListPath) const;
    void removeApplicationScripts(const QString& applicationScriptsFolder,
                                  const HelperRemovalFootprint& footprint) const;
    void removeNativeMessagingManifests(const QString& libraryFolder,
                                        const HelperRemovalFootprint& footprint) const;
    bool nativeMessagingManifestMatches(const QString& path, const HelperRemovalFootprint& footprint) const;

    // Runs the tool to its end with its output discarded; a missing tool or a failed start does nothing.
    static void runTool(const QString& executablePath, const QStringList& arguments);

    // Browser folders searched for manifests, relative to the console user's Library.
    static const QStringList& nativeMessagingHostDirectorySuffixes();

private:
    static QString domainTarget(quint32 uid);
    static QSet<QString> tokenSet(const HelperRemovalFootprint& footprint);
    bool stringsMatch(const QStringList& strings, const QSet<QString>& identifiers,
                      const HelperRemovalFootprint& footprint) const;

    ConsoleUserProvider m_consoleUser;
    HelperToolPaths m_tools;
    HelperFileManager m_fileManager;
};
