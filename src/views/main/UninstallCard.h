#pragma once

#include "views/widgets/Button.h"

#include <QWidget>

// The card that starts the uninstall.
class UninstallCard : public QWidget {
    Q_OBJECT

public:
    explicit UninstallCard(QWidget* parent);
    Button* uninstallButton() const { return m_uninstall; }

private:
    Button* m_uninstall;
};
