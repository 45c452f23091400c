#pragma once

#include "views/widgets/TextLabel.h"

#include <QWidget>

// A symbol and a text in the secondary colour (version, size, date of the application).
class MetadataBadge : public QWidget {
    Q_OBJECT

public:
    MetadataBadge(const QString& symbol, QWidget* parent);
    void setText(const QString& text);
    QString text() const;

private:
    TextLabel* m_text;
};
