#pragma once

#include "views/widgets/Button.h"

#include <QWidget>

// The warning card shown while the Library cannot be read.
class LibraryAccessCard : public QWidget {
    Q_OBJECT

public:
    explicit LibraryAccessCard(QWidget* parent);
    Button* grantButton() const { return m_grant; }

private:
    Button* m_grant;
};
