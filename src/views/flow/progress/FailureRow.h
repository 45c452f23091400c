#pragma once

#include "model/RemovalFailure.h"
#include "views/widgets/Surface.h"

namespace UninstallProgress {

// One item that could not be removed: its path and the reason.
class FailureRow : public AppSurface {
public:
    explicit FailureRow(const RemovalFailure& failure, QWidget* parent = nullptr);
    const RemovalFailure& failure() const { return m_failure; }

private:
    RemovalFailure m_failure;
};

} // namespace UninstallProgress
