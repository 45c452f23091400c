#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <sys/types.h>

// What the cleanup of one application's registered items will do, in order, as the helper planned it
// before the administrator was asked: the tools it runs and the files it removes. Running it removes
// a planned file only while the same file (device and inode) is at the planned path.
struct CleanupPlan {
    struct Step {
        // A tool run when path is empty; else the removal of the file at path.
        QString tool;
        QStringList arguments;
        QString path;
        dev_t device = 0;
        ino_t inode = 0;
    };
    QList<Step> steps;

    // Every file the cleanup removes, in plan order.
    QStringList files() const {
        QStringList paths;
        for (const Step& step : steps) {
            if (!step.path.isEmpty())
                paths.append(step.path);
        }
        return paths;
    }
    // The arguments of every run of the tool, each run's joined by blanks.
    QStringList runsOf(const QString& tool) const {
        QStringList runs;
        for (const Step& step : steps) {
            if (step.path.isEmpty() && step.tool == tool)
                runs.append(step.arguments.join(QLatin1Char(' ')));
        }
        return runs;
    }
};
