#pragma once

#include <QCheckBox>

// A check box whose unticked box reads at 3:1 on its ground in either scheme (Style::paintCheckBoxOutline).
class CheckBox : public QCheckBox {
public:
    explicit CheckBox(const QString& text, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
