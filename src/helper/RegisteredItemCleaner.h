#pragma once

#include "helper/CleanupPlan.h"
#include "helper/HelperFileManager.h"
#include "helper/HelperRemovalFootprint.h"
#include "helper/HelperToolPaths.h"
#include "platform/ConsoleUser.h"

#include <QSet>
#include <QString>
#include <QStringList>

// Unregisters what an application registered in the console user's Library before its items go:
// extensions, launch jobs, launch agents, Application Scripts and browser native-messaging manifests.
// Nothing is reported; every failure is absorbed. The helper first plans what the cleanup would do, so
// that the administrator is asked about exactly that, and then runs only the plan.
class RegisteredItemCleaner {
public:
    explicit RegisteredItemCleaner(ConsoleUserProvider consoleUser, HelperToolPaths tools = {});

    // plan, then execute.
    void cleanUpRegisteredItems(const HelperRemovalFootprint& footprint) const;
    // The five steps as they would run now, nothing run and nothing removed.
    CleanupPlan plan(const HelperRemovalFootprint& footprint) const;
    // Runs the planned tools and removes the planned files, each only while it is still the file that
    // was planned, never through a symbolic link.
    void execute(const CleanupPlan& plan) const;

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
    // The file operations of the steps: while a plan is made, a removal only records the file in it.
    class PlanningFileManager : public HelperFileManager {
    public:
        std::optional<PlatformError> removeItem(const QString& path) const;
        CleanupPlan* plan = nullptr;
    };

    // Runs the tool, or records the run while a plan is made.
    void run(const QString& executablePath, const QStringList& arguments) const;
    void runSteps(const HelperRemovalFootprint& footprint) const;
    static QString domainTarget(quint32 uid);
    static QSet<QString> tokenSet(const HelperRemovalFootprint& footprint);
    bool stringsMatch(const QStringList& strings, const QSet<QString>& identifiers,
                      const HelperRemovalFootprint& footprint) const;

    ConsoleUserProvider m_consoleUser;
    HelperToolPaths m_tools;
    PlanningFileManager m_fileManager;
};
