#pragma once

#include <QString>

// The answer to one removal request.
struct HelperReply {
    bool success = false;
    QString message;

    friend bool operator==(const HelperReply&, const HelperReply&) = default;
};
