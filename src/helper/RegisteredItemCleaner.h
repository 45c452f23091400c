#pragma once

#include "helper/CleanupPlan.h"
#include "helper/HelperFileManager.h"
#include "helper/HelperRemovalFootprint.h"
#include "helper/HelperToolPaths.h"
#include "model/OtherApplication.h"
#include "model/Registration.h"
#include "platform/ConsoleUser.h"

#include <QSet>
#include <QString>
#include <QStringList>

class LeftoverFolderMatcher;

// Unregisters what an application registered in the console user's Library before its items go:
// extensions, launch jobs, launch agents, Application Scripts and browser native-messaging manifests.
// Nothing is reported; every failure is absorbed. The helper first plans what the cleanup would do, so
// that the administrator is asked about exactly that, and then runs only the plan.
//
// Launch agents and manifests are judged by the leftover search's own rules, with the other
// applications' claims: only what the search would select for removal is planned.
class RegisteredItemCleaner {
public:
    // Every registration file is opened and read through reader, once.
    explicit RegisteredItemCleaner(ConsoleUserProvider consoleUser, HelperToolPaths tools = {},
                                   RegistrationReader reader = readRegistrationFile);

    // plan, then execute.
    void cleanUpRegisteredItems(const HelperRemovalFootprint& footprint,
                                const OtherApplications& otherApplications = {}) const;
    // The five steps as they would run now, nothing run and nothing removed. otherApplications are the
    // other installed applications, as the helper read them.
    CleanupPlan plan(const HelperRemovalFootprint& footprint,
                     const OtherApplications& otherApplications = {}) const;
    // Runs the planned tools and removes the planned files, each only while it is still the item that
    // was read, never through a symbolic link. Returns the files left in place for that reason.
    QStringList execute(const CleanupPlan& plan) const;

    void unregisterAppExtensions(const HelperRemovalFootprint& footprint) const;
    void removeLaunchJobs(const HelperRemovalFootprint& footprint) const;
    void removeApplicationScripts(const QString& applicationScriptsFolder,
                                  const HelperRemovalFootprint& footprint) const;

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
    struct Rules;

    // Runs the tool, or records the run while a plan is made.
    void run(const QString& executablePath, const QStringList& arguments) const;
    void runSteps(const HelperRemovalFootprint& footprint, const OtherApplications& otherApplications) const;
    // The registration files of a folder that the rules select; agents also booted out and removed by
    // their label.
    void removeRegistrations(const QString& folder, const Rules& rules, bool agents) const;
    static QString domainTarget(quint32 uid);
    static QSet<QString> tokenSet(const HelperRemovalFootprint& footprint);

    ConsoleUserProvider m_consoleUser;
    HelperToolPaths m_tools;
    RegistrationReader m_readRegistration;
    PlanningFileManager m_fileManager;
};
