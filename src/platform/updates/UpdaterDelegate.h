#pragma once

#include <QString>

// What the application tells the updater. The feed address is asked for each time it is needed.
class UpdaterDelegate {
public:
    virtual ~UpdaterDelegate() = default;
    virtual QString feedURLString() const = 0;
};
