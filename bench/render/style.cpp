// Modes that show the style layer itself: the symbol table and the card surfaces.

#include "RenderMode.h"

#include "platform/Symbols.h"
#include "views/widgets/ByteCountFormatter.h"
#include "views/widgets/DecorativeGlow.h"
#include "views/widgets/Style.h"
#include "views/widgets/Surface.h"
#include "views/widgets/SymbolTileView.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Fills the whole widget with the app's background gradient for the widget's own colour scheme, so
// the cards and labels of a mode are seen against the same backdrop as in the app.
class Backdrop : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), appBackgroundGradient(Style::colorScheme(this)));
    }
};

// The colour is resolved against parent, so the label takes the colour scheme of the widget it is
// placed in; parent also owns the new label.
QLabel* label(const QString& text, Style::TextStyle style, Style::ColorRole role, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(Style::font(style));
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, Style::color(role, parent));
    l->setPalette(p);
    return l;
}

// Builds one cell per name that Symbols::names returns: a 20-pixel pixmap tinted with the primary
// colour, followed by the name as a secondary caption.
QWidget* symbols(RenderContext&) {
    auto* root = new Backdrop;
    auto* grid = new QGridLayout(root);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setSpacing(8);
    const QStringList names = Symbols::names();
    const int columns = 4;
    for (int i = 0; i < names.size(); ++i) {
        auto* cell = new QWidget(root);
        auto* row = new QHBoxLayout(cell);
        row->setContentsMargins(0, 0, 0, 0);
        auto* icon = new QLabel(cell);
        icon->setPixmap(Symbols::pixmap(names[i], 20, Style::color(Style::ColorRole::primary, root)));
        row->addWidget(icon);
        row->addWidget(
            label(names[i],
                  Style::TextStyle::caption, Style::ColorRole::secondary, cell));
        row->addStretch();
        // Fills the grid row by row, four cells to a row; for example, the tenth name (i = 9) goes
        // to row 9 / 4 = 2, column 9 % 4 = 1.
        grid->addWidget(cell, i / columns, i % columns);
    }
    return root;
}

// Stacks one card for each surface variant in a column over the backdrop, then adds a green glow
// that sits outside the layout.
QWidget* surfaces(RenderContext&) {
    auto* root = new Backdrop;
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(28, 28, 28, 40);
    column->setSpacing(24);
    const std::pair<AppSurfaceVariant, const char*> variants[] = {
        {AppSurfaceVariant::neutral, "neutral"},
        {AppSurfaceVariant::warning, "warning"},
        {AppSurfaceVariant::destructive, "destructive"}};
    const std::pair<Style::TextStyle, const char*> styles[] = {
        {Style::TextStyle::title2, "title-2"},    {Style::TextStyle::title3, "title-3"},
        {Style::TextStyle::headline, "headline"}, {Style::TextStyle::body, "body"},
        {Style::TextStyle::callout, "callout"},   {Style::TextStyle::subheadline, "subheadline"},
        {Style::TextStyle::footnote, "footnote"}, {Style::TextStyle::caption, "caption"}};
    // n counts the cards and picks each card's text style and byte figure.
    int n = 0;
    for (const auto& [variant, name] : variants) {
        auto* content = new QWidget(root);
        auto* inner = new QHBoxLayout(content);
        inner->setContentsMargins(18, 18, 18, 18);
        inner->setSpacing(14);
        inner->addWidget(new Style::SymbolTileView(
            {.symbol = QStringLiteral("doc.on.doc"), .tint = Style::color(Style::ColorRole::accent, root)},
            content));
        auto* texts = new QVBoxLayout;
        texts->addWidget(
            label(QString::fromLatin1(name), Style::TextStyle::headline, Style::ColorRole::primary, content));
        // With three variants, n runs 0 to 2, so only title-2, title-3 and headline are shown; the
        // modulo keeps the index within the eight styles.
        const auto& [style, styleName] = styles[n % 8];
        // The figure grows with the card: 1,500,000, 3,000,000 and 4,500,000 bytes for n = 0, 1
        // and 2, computed in 64 bits through the qint64 cast.
        texts->addWidget(label(QString::fromLatin1(styleName) + QStringLiteral(" · ") +
                                   byteCountFormatter().string(1500000 * qint64(n + 1)),
                               style, Style::ColorRole::secondary, content));
        inner->addLayout(texts);
        inner->addStretch();
        column->addWidget(appSurface(content, variant, 18));
        ++n;
    }
    // The glow is parented to the backdrop but never added to the column layout, so
    // placeAtTopTrailing decides where it goes.
    auto* glowHost = root;
    auto* glow = new Style::DecorativeGlow({.tint = Style::color(Style::ColorRole::green, root)}, glowHost);
    glow->placeAtTopTrailing({18, -18});
    return root;
}

// Each registration is a namespace-scope object that pairs a mode name and its description with
// the function that builds its widget.
const RenderModeRegistration symbolsMode{"symbols", "every system symbol of the table", symbols};
const RenderModeRegistration surfacesMode{"surfaces", "the card surface in its three variants", surfaces};

} // namespace
