#pragma once

#include "views/widgets/Style.h"

#include <QPushButton>

#include <optional>

// A push button in one of the platform's styles, optionally with a leading symbol and a tint. The tint
// (the application's accent by default) fills a prominent button and colours the label of a borderless
// one; a tinted bordered button shows its label in the tint, as a destructive one does in red. Its
// accessible name is its title, else its help.
class Button : public QPushButton {
public:
    enum class Kind { borderless, bordered, prominent };
    // small and regular are the control sizes of a pane, sized and (but for the prominent fill) drawn by
    // the platform's style; sheet and largeSheet are the buttons of a sheet, drawn here whole at 24 and
    // 30 points high.
    enum class Size { small, regular, sheet, largeSheet };

    Button(const QString& title, Kind kind, Size size, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setSymbol(const QString& symbol);
    void setTint(std::optional<Style::ColorRole> tint);
    // A button that shows only its symbol, named by its tooltip.
    void setHelp(const QString& help);
    // The narrowest the label may be, so that buttons whose title changes keep their width.
    void setMinimumLabelWidth(int width);

    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool drawnWhole() const { return m_size == Size::sheet || m_size == Size::largeSheet; }
    void restyle();
    QColor tint(const QWidget* context) const;
    void paintProminentInPane();
    void paintWhole();

    Kind m_kind;
    Size m_size;
    QString m_symbol;
    std::optional<Style::ColorRole> m_tint;
    int m_minimumLabelWidth = 0;
    bool m_restyling = false;
};
