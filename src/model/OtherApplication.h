#pragma once

#include "model/AppRemovalFootprint.h"
#include "model/Shared.h"

#include <QFileInfo>
#include <QList>
#include <QString>

// Another application of the list, as the leftover rules see it: its footprint, and the name a user
// knows it by, shown where an item may be its.
struct OtherApplication {
    Shared<AppRemovalFootprint> footprint;
    QString name;

    OtherApplication(AppRemovalFootprint value)
        : OtherApplication(Shared<AppRemovalFootprint>(std::move(value))) {}
    // Without a name, the bundle's file name stands in.
    explicit OtherApplication(Shared<AppRemovalFootprint> value, QString displayName = {})
        : footprint(std::move(value))
        , name(displayName.isEmpty() ? QFileInfo(footprint->appBundlePath).completeBaseName()
                                     : std::move(displayName)) {}
};

using OtherApplications = QList<OtherApplication>;
