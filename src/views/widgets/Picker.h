#pragma once

#include <QComboBox>

// A pop-up picker that screen readers name by its role, its accessible name ("Sort", "Deletion Mode"),
// and whose chosen option is its value: on Linux a plain combo box is named by the option it shows.
class Picker : public QComboBox {
    Q_OBJECT

public:
    explicit Picker(const QString& accessibleName, QWidget* parent = nullptr);
};
