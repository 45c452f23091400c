#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <sys/types.h>

// What the cleanup of one application's registered items will do, in order, as the helper planned it
// before the administrator was asked: the tools it runs and the files it removes. Running it acts on a
// planned file only while the very item that was read (device and inode) is at the planned path.
struct CleanupPlan {
    struct Step {
        // A tool run when tool is set; else the removal of the item at path.
        QString tool;
        QStringList arguments;
        // The item read: removed, or for a tool the file the run is about, which it runs only while that
        // file is still at path. A folder was planned as a folder and goes with what it holds; a file is
        // removed only as that file, never as a folder put in its place.
        QString path;
        dev_t device = 0;
        ino_t inode = 0;
        bool folder = false;
    };
    QList<Step> steps;

    // Every item the cleanup removes, in plan order.
    QStringList files() const {
        QStringList paths;
        for (const Step& step : steps) {
            if (step.tool.isEmpty() && !step.path.isEmpty())
                paths.append(step.path);
        }
        return paths;
    }
    // The arguments of every run of the tool, each run's joined by blanks.
    QStringList runsOf(const QString& tool) const {
        QStringList runs;
        for (const Step& step : steps) {
            if (!step.tool.isEmpty() && step.tool == tool)
                runs.append(step.arguments.join(QLatin1Char(' ')));
        }
        return runs;
    }
};
