/*
 * Builds, on first use, the table of Library folders searched for each kind of leftover, every
 * folder written from leftoverLibraryPrefix. The table is made once by a lambda, and every later
 * call returns the same object.
 */
#include "LeftoverSearchPaths.h"

const LeftoverSearchPaths& defaultLeftoverSearchPaths() {
    // A function-local static is initialized once, even when several threads call at the same
    // time, so callers may hold the returned reference for the life of the program.
    static const LeftoverSearchPaths paths = [] {
        const auto library = [](const char* rest) -> QString { return leftoverLibraryPrefix + QLatin1String(rest); };
        LeftoverSearchPaths table;
        table.insert(
            FileType::applicationSupport,
            {library("/Application Support"), library("/Application Scripts"), library("/HTTPStorages")});
        table.insert(FileType::preferences, {library("/Preferences")});
        table.insert(FileType::caches, {library("/Caches")});
        table.insert(FileType::logs, {library("/Logs")});
        table.insert(FileType::containers, {library("/Containers")});
        table.insert(FileType::groupContainers, {library("/Group Containers")});
        table.insert(FileType::savedState, {library("/Saved Application State")});
        table.insert(FileType::cookies, {library("/Cookies")});
        table.insert(FileType::crashReports, {library("/Logs/DiagnosticReports")});
        // Helpers are looked for in launch agents first, then in each browser's
        // NativeMessagingHosts folder in the listed order, then in sapi.
        QStringList helper{library("/LaunchAgents")};
        for (const char* browser :
             {"BraveSoftware/Brave-Browser", "BraveSoftware/Brave-Browser-Beta",
              "BraveSoftware/Brave-Browser-Nightly", "Chromium", "Google/Chrome", "Google/Chrome Beta",
              "Google/Chrome Canary", "Microsoft Edge", "Microsoft Edge Beta", "Microsoft Edge Dev",
              "Microsoft Edge Canary", "Mozilla", "Opera", "Opera GX Stable", "Vivaldi", "Vivaldi Snapshot"})
            helper.append(leftoverLibraryPrefix + QLatin1String("/Application Support/") + QLatin1String(browser) +
                          QLatin1String("/NativeMessagingHosts"));
        helper.append(library("/sapi"));
        table.insert(FileType::helper, helper);
        return table;
    }();
    return paths;
}
