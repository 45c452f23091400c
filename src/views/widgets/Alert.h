#pragma once

#include <QCoreApplication>
#include <QString>

class QWidget;

// The one alert of a window, "Unable to Complete Action" with the message and "OK", shown window-modal
// over the window of `over` (the window that asked) and gone when closed.
class Alert {
    Q_DECLARE_TR_FUNCTIONS(Alert)

public:
    static void show(QWidget* over, const QString& message);
};
