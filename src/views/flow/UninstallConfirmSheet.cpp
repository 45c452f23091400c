#include "UninstallConfirmSheet.h"

#include "cleanup/PrivilegedHelperManager.h"
#include "model/FileType.h"
#include "platform/Symbols.h"
#include "views/flow/UninstallFlowText.h"
#include "views/widgets/Button.h"
#include "views/widgets/ByteCountFormatter.h"
#include "views/widgets/Collapsible.h"
#include "views/widgets/Divider.h"
#include "views/widgets/EaseInOutTransition.h"
#include "views/widgets/LocalizedFormat.h"
#include "views/widgets/PlainButton.h"
#include "views/widgets/RoleSymbolTile.h"
#include "views/widgets/Surface.h"
#include "views/widgets/SymbolLabel.h"
#include "views/widgets/TextLabel.h"
#include "views/widgets/WidgetLayout.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QDir>
#include <QEnterEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

using Style::ColorRole;
using Style::TextStyle;

namespace UninstallConfirm {

namespace {

// The 3-point bar across the top of the header card, following the card's rounded corners.
class GradientBar : public QWidget {
public:
    GradientBar(qreal cardRadius, QWidget* parent)
        : QWidget(parent)
        , m_radius(cardRadius) {
        setFixedHeight(3);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const int cardHeight = parentWidget() ? parentWidget()->height() : height();
        painter.setClipPath(Style::roundedRect(QRectF(0, 0, width(), cardHeight), m_radius));
        QLinearGradient gradient(QPointF(0, 0), QPointF(width(), 0));
        const QColor red = Style::color(ColorRole::red, this);
        gradient.setColorAt(0, Style::withOpacity(red, 0.7));
        gradient.setColorAt(0.5, Style::withOpacity(red, 0.4));
        gradient.setColorAt(1, Style::withOpacity(Style::color(ColorRole::orange, this), 0.3));
        painter.fillRect(rect(), gradient);
    }

private:
    qreal m_radius;
};

// The application's icon on its tile, 68 x 68.
class AppIconTile : public QWidget {
public:
    explicit AppIconTile(QWidget* parent)
        : QWidget(parent) {
        setFixedSize(68 + 16, 68 + 16); // room for the tile's shadow
        setContentsMargins(8, 4, 8, 12);
        setAttribute(Qt::WA_TranslucentBackground);
    }
    void setIcon(const QImage& icon) {
        m_icon = icon;
        update();
    }
    QRect tileRect() const { return QRect(8, 4, 68, 68); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF tile(tileRect());
        const QPainterPath shape = Style::roundedRect(tile, 18);
        // Shadow: black at 0.12, blur 8, 4 points down. The tile's size is fixed, so only a new pixel
        // ratio changes it.
        const qreal dpr = devicePixelRatioF();
        if (m_shadow.isNull() || m_shadow.devicePixelRatio() != dpr) {
            QImage shadow(size() * dpr, QImage::Format_ARGB32_Premultiplied);
            shadow.setDevicePixelRatio(dpr);
            shadow.fill(Qt::transparent);
            {
                QPainter shadowPainter(&shadow);
                shadowPainter.setRenderHint(QPainter::Antialiasing);
                shadowPainter.fillPath(shape.translated(0, 4), Style::rgb(0, 0, 0, 0.12));
            }
            m_shadow = Style::blurred(shadow, 8);
        }
        painter.drawImage(QPointF(0, 0), m_shadow);
        painter.fillPath(shape, Style::rgb(1, 1, 1, Style::isDark(this) ? 0.06 : 0.8));
        if (!m_icon.isNull()) {
            const QSizeF fitted = QSizeF(m_icon.size()).scaled(QSizeF(48, 48), Qt::KeepAspectRatio);
            const QRectF target(tile.center().x() - fitted.width() / 2,
                                tile.center().y() - fitted.height() / 2, fitted.width(), fitted.height());
            painter.save();
            painter.setClipPath(
                Style::roundedRect(QRectF(tile.center() - QPointF(24, 24), QSizeF(48, 48)), 11));
            painter.drawImage(target, m_icon);
            painter.restore();
        }
    }

private:
    QImage m_icon;
    QImage m_shadow;
};

// The removal badge over the tile's bottom-trailing corner.
class RemovalBadge : public QWidget {
public:
    explicit RemovalBadge(QWidget* parent)
        : QWidget(parent) {
        const int edge = int(std::ceil(Symbols::squareEdge(22)));
        setFixedSize(edge + 4, edge + 4);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Style::color(ColorRole::red, this));
        painter.drawEllipse(QRectF(rect()));
        const QPixmap symbol =
            Symbols::pixmap(QStringLiteral("xmark.circle.fill"), 22, Qt::white, devicePixelRatioF());
        const QSizeF logical = QSizeF(symbol.size()) / symbol.devicePixelRatio();
        painter.drawPixmap(QPointF((width() - logical.width()) / 2, (height() - logical.height()) / 2),
                           symbol);
    }
};

} // namespace

class HeaderCard : public AppSurface {
public:
    explicit HeaderCard(QWidget* parent)
        : AppSurface(AppSurfaceVariant::neutral, 20, parent) {
        setObjectName(QStringLiteral("headerCard"));
        QVBoxLayout* column = WidgetLayout::vbox(this, 0);
        column->addWidget(new GradientBar(20, this));
        auto* row = new QWidget(this);
        // The tile's widget is larger than the tile by the room its shadow needs: margins and spacing
        // count from the tile itself.
        QHBoxLayout* rowLayout = WidgetLayout::hbox(row, 18 - 8, QMargins(22 - 8, 22 - 4, 22, 22 - 12));
        m_tile = new AppIconTile(row);
        rowLayout->addWidget(m_tile, 0, Qt::AlignVCenter);
        auto* titles = new QWidget(row);
        QVBoxLayout* titleLayout = WidgetLayout::vbox(titles, 6);
        m_title = new TextLabel(QString(), Style::systemFont(26, QFont::Bold, Style::Design::rounded),
                                ColorRole::primary, titles);
        m_title->setObjectName(QStringLiteral("headerTitle"));
        m_title->setFit(TextLabel::Fit::linesThenElideEnd, 2);
        auto* subtitle =
            new TextLabel(UninstallConfirmSheet::tr(
                              "The app bundle and all selected leftover files below will be removed."),
                          Style::font(TextStyle::callout), ColorRole::secondary, titles);
        subtitle->setObjectName(QStringLiteral("headerSubtitle"));
        titleLayout->addWidget(m_title);
        titleLayout->addWidget(subtitle);
        rowLayout->addWidget(titles, 1, Qt::AlignVCenter);
        column->addWidget(row);
        m_badge = new RemovalBadge(row);
        m_tile->installEventFilter(this);
    }

    void render(const InstalledApp& app) {
        //: Confirmation sheet title; the placeholder is the application's name
        m_title->setFullText(UninstallConfirmSheet::tr("Uninstall %1?").arg(app.name));
        m_tile->setIcon(app.icon);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_tile && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
            const QRect tile = m_tile->tileRect().translated(m_tile->pos());
            const int edge = m_badge->width() - 4;
            // The symbol's square sits on the tile's bottom-trailing corner, moved 6 right and 6 down; the
            // red circle reaches 2 beyond it.
            m_badge->move(tile.right() + 1 - edge + 6 - 2, tile.bottom() + 1 - edge + 6 - 2);
            m_badge->raise();
        }
        return AppSurface::eventFilter(watched, event);
    }

private:
    AppIconTile* m_tile;
    RemovalBadge* m_badge;
    TextLabel* m_title;
};

class SummaryStatsRow : public AppSurface {
public:
    explicit SummaryStatsRow(QWidget* parent)
        : AppSurface(AppSurfaceVariant::neutral, 16, parent) {
        setObjectName(QStringLiteral("summaryStatsRow"));
        QHBoxLayout* row = WidgetLayout::hbox(this, 0, QMargins(8, 16, 8, 16));
        m_items = statItem(QStringLiteral("statItems"), UninstallConfirmSheet::tr("Items"));
        m_reclaimable = statItem(QStringLiteral("statReclaimable"), UninstallConfirmSheet::tr("Reclaimable"));
        m_mode = statItem(QStringLiteral("statMode"), UninstallConfirmSheet::tr("Mode"));
        row->addWidget(m_items.frame, 1);
        row->addWidget(statDivider());
        row->addWidget(m_reclaimable.frame, 1);
        row->addWidget(statDivider());
        row->addWidget(m_mode.frame, 1);
    }

    void render(qsizetype itemCount, qint64 totalSize, DeletionMode mode) {
        const bool trash = mode == DeletionMode::moveToTrash;
        set(m_items, QString::number(itemCount), QStringLiteral("checkmark.square.fill"), ColorRole::accent);
        set(m_reclaimable, byteCountFormatter().string(totalSize), QStringLiteral("internaldrive.fill"),
            ColorRole::green);
        set(m_mode, title(mode), trash ? QStringLiteral("trash") : QStringLiteral("trash.slash"),
            trash ? ColorRole::orange : ColorRole::red);
    }

private:
    struct Stat {
        QWidget* frame;
        RoleSymbolTile* tile;
        TextLabel* value;
    };

    Stat statItem(const QString& name, const QString& title) {
        auto* frame = new QWidget(this);
        frame->setObjectName(name);
        QHBoxLayout* outer = WidgetLayout::hbox(frame, 0);
        outer->addStretch(1);
        auto* stat = new QWidget(frame);
        QHBoxLayout* layout = WidgetLayout::hbox(stat, 10);
        auto* tile = new RoleSymbolTile({.size = 30,
                                         .cornerRadius = 9,
                                         .symbolPointSize = Style::pointSize(TextStyle::body),
                                         .lightOpacity = 0.1,
                                         .darkOpacity = 0.15},
                                        ColorRole::accent, stat);
        tile->setObjectName(QStringLiteral("statSymbol"));
        layout->addWidget(tile, 0, Qt::AlignVCenter);
        auto* texts = new QWidget(stat);
        QVBoxLayout* textLayout = WidgetLayout::vbox(texts, 1);
        auto* value = new TextLabel(QString(), Style::font(TextStyle::subheadline, QFont::Bold),
                                    ColorRole::primary, texts);
        value->setObjectName(QStringLiteral("statValue"));
        value->setFit(TextLabel::Fit::shrinkThenElide, 1, 0.8);
        auto* caption = new TextLabel(title, Style::font(TextStyle::caption2), ColorRole::secondary, texts);
        caption->setObjectName(QStringLiteral("statTitle"));
        caption->setFit(TextLabel::Fit::elideMiddle);
        textLayout->addWidget(value);
        textLayout->addWidget(caption);
        layout->addWidget(texts, 1, Qt::AlignVCenter);
        outer->addWidget(stat, 0);
        outer->addStretch(1);
        return {frame, tile, value};
    }

    QWidget* statDivider() {
        auto* holder = new QWidget(this);
        QHBoxLayout* layout = WidgetLayout::hbox(holder, 0, QMargins(4, 0, 4, 0));
        auto* line = new QWidget(holder);
        line->setFixedSize(1, 36);
        line->setObjectName(QStringLiteral("statDivider"));
        layout->addWidget(line);
        Style::followPalette(line, [line] {
            line->setAutoFillBackground(true);
            QPalette palette = line->palette();
            palette.setColor(
                QPalette::Window,
                Style::withOpacity(Style::color(ColorRole::primary, line->parentWidget()), 0.08));
            line->setPalette(palette);
        });
        return holder;
    }

    void set(Stat& stat, const QString& value, const QString& symbol, ColorRole tint) {
        stat.value->setFullText(value);
        stat.tile->setSymbol(symbol, tint);
        stat.frame->setAccessibleName(value);
    }

    Stat m_items;
    Stat m_reclaimable;
    Stat m_mode;
};

// One row of the "Selected Items" list, highlighted while the pointer is over it.
class EntryRow : public QWidget {
public:
    EntryRow(const UninstallConfirmSheet::RemovalEntry& entry, UninstallConfirmSheet* sheet, QWidget* parent)
        : QWidget(parent)
        , m_id(entry.id)
        , m_sheet(sheet)
        , m_highlight(new EaseInOutTransition(
              150, [this](qreal) { update(); }, this)) {
        setObjectName(QStringLiteral("entryRow"));
        setProperty("entryID", entry.id);
        setAccessibleName(entry.title);
        setAccessibleDescription(entry.subtitle);
        setAttribute(Qt::WA_Hover);
        QHBoxLayout* row = WidgetLayout::hbox(this, 12, QMargins(12, 10, 12, 10));
        auto* tile = new RoleSymbolTile({.symbol = entry.icon,
                                         .size = 32,
                                         .cornerRadius = 10,
                                         .symbolPointSize = Style::pointSize(TextStyle::callout),
                                         .lightOpacity = 0.08,
                                         .darkOpacity = 0.14},
                                        ColorRole::accent, this);
        tile->setObjectName(QStringLiteral("entryIcon"));
        row->addWidget(tile, 0, Qt::AlignVCenter);

        auto* texts = new QWidget(this);
        QVBoxLayout* textLayout = WidgetLayout::vbox(texts, 2);
        auto* title = new TextLabel(entry.title, Style::font(TextStyle::callout, QFont::Medium),
                                    ColorRole::primary, texts);
        title->setObjectName(QStringLiteral("entryTitle"));
        title->setFit(TextLabel::Fit::elideMiddle);
        auto* subtitle =
            new TextLabel(entry.subtitle, Style::font(TextStyle::caption2), ColorRole::tertiary, texts);
        subtitle->setObjectName(QStringLiteral("entrySubtitle"));
        subtitle->setFit(TextLabel::Fit::elideMiddle);
        subtitle->setSelectable(true);
        textLayout->addWidget(title);
        textLayout->addWidget(subtitle);
        row->addWidget(texts, 1, Qt::AlignVCenter);
        row->addSpacing(8);

        auto* trailing = new QWidget(this);
        QVBoxLayout* trailingLayout = WidgetLayout::vbox(trailing, 2);
        if (entry.size) {
            auto* size =
                new TextLabel(byteCountFormatter().string(*entry.size),
                              Style::font(TextStyle::caption, QFont::DemiBold, Style::Design::standard, true),
                              ColorRole::secondary, trailing);
            size->setObjectName(QStringLiteral("entrySize"));
            size->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            trailingLayout->addWidget(size, 0, Qt::AlignRight);
        }
        auto* detail =
            new TextLabel(entry.detail, Style::font(TextStyle::caption2), ColorRole::tertiary, trailing);
        detail->setObjectName(QStringLiteral("entryDetail"));
        detail->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        trailingLayout->addWidget(detail, 0, Qt::AlignRight);
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    }

    const QString& id() const { return m_id; }
    void setHighlighted(bool on) { m_highlight->setTarget(on); }
    bool isHighlighted() const { return m_highlight->target(); }

protected:
    void enterEvent(QEnterEvent* event) override {
        QWidget::enterEvent(event);
        m_sheet->setHoveredEntryID(m_id);
    }
    void leaveEvent(QEvent* event) override {
        QWidget::leaveEvent(event);
        m_sheet->setHoveredEntryID(std::nullopt);
    }
    void paintEvent(QPaintEvent*) override {
        const qreal opacity = 0.06 * m_highlight->value();
        if (opacity <= 0)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(Style::roundedRect(QRectF(rect()), 12),
                         Style::withOpacity(Style::color(ColorRole::primary, this), opacity));
    }

private:
    QString m_id;
    UninstallConfirmSheet* m_sheet;
    EaseInOutTransition* m_highlight;
};

class SelectedItemsSection : public AppSurface {
public:
    SelectedItemsSection(UninstallConfirmSheet* sheet, QWidget* parent)
        : AppSurface(AppSurfaceVariant::neutral, 18, parent)
        , m_sheet(sheet) {
        setObjectName(QStringLiteral("selectedItemsSection"));
        QVBoxLayout* column = WidgetLayout::vbox(this, 0);

        auto* headerPadding = new QWidget(this);
        QHBoxLayout* paddingLayout = WidgetLayout::hbox(headerPadding, 0, QMargins(18, 14, 18, 14));
        m_header = new PlainButton(headerPadding);
        m_header->setObjectName(QStringLiteral("selectedItemsHeader"));
        m_header->setAccessibleName(UninstallConfirmSheet::tr("Selected Items"));
        QHBoxLayout* label = WidgetLayout::hbox(m_header, 10);
        m_chevron = new SymbolLabel(QStringLiteral("chevron.down"), Style::pointSize(TextStyle::caption),
                                    ColorRole::secondary, m_header);
        m_chevron->setObjectName(QStringLiteral("selectedItemsChevron"));
        m_chevron->setFrame(
            QSize(16, int(std::ceil(Symbols::squareEdge(Style::pointSize(TextStyle::caption))))));
        label->addWidget(m_chevron, 0, Qt::AlignVCenter);
        label->addWidget(new SymbolLabel(QStringLiteral("list.bullet.rectangle.portrait"),
                                         Style::pointSize(TextStyle::subheadline), ColorRole::secondary,
                                         m_header),
                         0, Qt::AlignVCenter);
        label->addWidget(new TextLabel(UninstallConfirmSheet::tr("Selected Items"),
                                       Style::font(TextStyle::subheadline, QFont::DemiBold),
                                       ColorRole::primary, m_header),
                         0, Qt::AlignVCenter);
        label->addStretch(1);
        m_count = new TextLabel(QString(),
                                Style::font(TextStyle::caption, QFont::Bold, Style::Design::standard, true),
                                ColorRole::accent, m_header);
        m_count->setObjectName(QStringLiteral("selectedItemsCount"));
        m_count->setContentsMargins(10, 4, 10, 4);
        m_count->setWordWrap(false);
        label->addWidget(m_count, 0, Qt::AlignVCenter);
        m_count->installEventFilter(this);
        paddingLayout->addWidget(m_header);
        column->addWidget(headerPadding);
        QObject::connect(m_header, &QAbstractButton::clicked, this,
                         [this] { m_sheet->setShowsSelectedItems(!m_sheet->showsSelectedItems(), true); });

        m_body = new Collapsible(200, this);
        m_body->setObjectName(QStringLiteral("selectedItemsBody"));
        QVBoxLayout* bodyLayout = WidgetLayout::vbox(m_body, 0);
        auto* dividerHolder = new QWidget(m_body);
        WidgetLayout::hbox(dividerHolder, 0, QMargins(18, 0, 18, 0))->addWidget(new Divider(dividerHolder));
        bodyLayout->addWidget(dividerHolder);
        m_list = new QWidget(m_body);
        m_list->setObjectName(QStringLiteral("selectedItemsList"));
        m_listLayout = WidgetLayout::vbox(m_list, 2, QMargins(10, 10, 10, 10));
        bodyLayout->addWidget(m_list);
        column->addWidget(m_body);
    }

    void render(const QList<UninstallConfirmSheet::RemovalEntry>& entries, bool expanded) {
        //: Number of items in the confirmation list
        m_count->setFullText(localizedFormat(UninstallConfirmSheet::tr("%lld"), {qint64(entries.size())}));
        m_chevron->setSymbol(expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"));
        if (entries != m_entries) {
            m_entries = entries;
            clearRows();
        }
        // Rows are made once the sheet has come on screen with the list expanded.
        if (expanded && m_rows.isEmpty() && m_sheet->didConfigureDisclosureState())
            buildRows();
    }

    void setExpanded(bool expanded, bool animated) {
        if (expanded && m_rows.isEmpty())
            buildRows();
        m_body->setExpanded(expanded, animated);
    }

    void setHovered(const std::optional<QString>& id) {
        for (EntryRow* row : std::as_const(m_rows))
            row->setHighlighted(id && row->id() == *id);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_count && event->type() == QEvent::Paint) {
            // The count sits on a capsule of the accent colour.
            QPainter painter(m_count);
            painter.setRenderHint(QPainter::Antialiasing);
            const QRectF box(m_count->rect());
            painter.fillPath(
                Style::roundedRect(box, box.height() / 2),
                Style::withOpacity(Style::color(ColorRole::accent, this), Style::isDark(this) ? 0.16 : 0.1));
        }
        return AppSurface::eventFilter(watched, event);
    }

private:
    void clearRows() {
        for (EntryRow* row : std::as_const(m_rows))
            delete row;
        m_rows.clear();
    }

    void buildRows() {
        for (const UninstallConfirmSheet::RemovalEntry& entry : std::as_const(m_entries)) {
            auto* row = new EntryRow(entry, m_sheet, m_list);
            m_listLayout->addWidget(row);
            m_rows.append(row);
        }
        setHovered(m_sheet->hoveredEntryID());
    }

    UninstallConfirmSheet* m_sheet;
    PlainButton* m_header;
    SymbolLabel* m_chevron;
    TextLabel* m_count;
    Collapsible* m_body;
    QWidget* m_list;
    QVBoxLayout* m_listLayout;
    QList<UninstallConfirmSheet::RemovalEntry> m_entries;
    QList<EntryRow*> m_rows;
};

class DeletionModeCard : public AppSurface {
public:
    explicit DeletionModeCard(QWidget* parent)
        : AppSurface(AppSurfaceVariant::neutral, 16, parent) {
        setObjectName(QStringLiteral("deletionModeCard"));
        QHBoxLayout* row = WidgetLayout::hbox(this, 14, QMargins(16, 16, 16, 16));
        m_icon = new RoleSymbolTile({.size = 40,
                                     .cornerRadius = 12,
                                     .symbolPointSize = Style::pointSize(TextStyle::title3),
                                     .lightOpacity = 0.08,
                                     .darkOpacity = 0.14},
                                    ColorRole::orange, this);
        m_icon->setObjectName(QStringLiteral("deletionModeIcon"));
        row->addWidget(m_icon, 0, Qt::AlignVCenter);
        auto* texts = new QWidget(this);
        QVBoxLayout* textLayout = WidgetLayout::vbox(texts, 3);
        m_title = new TextLabel(QString(), Style::font(TextStyle::subheadline, QFont::DemiBold),
                                ColorRole::primary, texts);
        m_title->setObjectName(QStringLiteral("deletionModeTitle"));
        m_detail = new TextLabel(QString(), Style::font(TextStyle::caption), ColorRole::secondary, texts);
        m_detail->setObjectName(QStringLiteral("deletionModeDetail"));
        textLayout->addWidget(m_title);
        textLayout->addWidget(m_detail);
        row->addWidget(texts, 1, Qt::AlignVCenter);
    }

    void render(DeletionMode mode) {
        const bool trash = mode == DeletionMode::moveToTrash;
        m_icon->setSymbol(trash ? QStringLiteral("trash") : QStringLiteral("trash.slash.fill"),
                          trash ? ColorRole::orange : ColorRole::red);
        m_title->setFullText(title(mode));
        m_detail->setFullText(detail(mode));
    }

private:
    RoleSymbolTile* m_icon;
    TextLabel* m_title;
    TextLabel* m_detail;
};

class AdminPermissionCard : public AppSurface {
public:
    AdminPermissionCard(std::function<void()> onHelperAction, std::function<void()> onOpenHelperSettings,
                        UninstallConfirmSheet* sheet, QWidget* parent)
        : AppSurface(AppSurfaceVariant::warning, 20, parent)
        , m_sheet(sheet) {
        setObjectName(QStringLiteral("adminPermissionCard"));
        QVBoxLayout* column = WidgetLayout::vbox(this, 14, QMargins(18, 18, 18, 18));

        auto* heading = new QWidget(this);
        QVBoxLayout* headingLayout = WidgetLayout::vbox(heading, 8);
        headingLayout->addWidget(WidgetLayout::symbolWithText(
            QStringLiteral("lock.shield"), UninstallConfirmSheet::tr("Administrator Permission Required"),
            Style::font(TextStyle::headline), ColorRole::orange, heading));
        m_summary = new TextLabel(QString(), Style::font(TextStyle::body), ColorRole::primary, heading);
        m_summary->setObjectName(QStringLiteral("adminSummary"));
        headingLayout->addWidget(m_summary);
        column->addWidget(heading);

        m_affected = new QWidget(this);
        m_affected->setObjectName(QStringLiteral("affectedItemsGroup"));
        QVBoxLayout* affectedLayout = WidgetLayout::vbox(m_affected, 0);
        m_disclosure = new PlainButton(m_affected);
        m_disclosure->setObjectName(QStringLiteral("affectedItemsToggle"));
        m_disclosure->setAccessibleName(UninstallConfirmSheet::tr("Show affected items"));
        m_disclosure->setCheckable(true);
        QHBoxLayout* disclosureLabel = WidgetLayout::hbox(m_disclosure, 6);
        m_disclosureChevron =
            new SymbolLabel(QStringLiteral("chevron.right"), Style::pointSize(TextStyle::caption),
                            ColorRole::primary, m_disclosure);
        m_disclosureChevron->setFrame(QSize(12, 12));
        disclosureLabel->addWidget(m_disclosureChevron, 0, Qt::AlignVCenter);
        disclosureLabel->addWidget(
            WidgetLayout::symbolWithText(
                QStringLiteral("shield.lefthalf.filled"), UninstallConfirmSheet::tr("Show affected items"),
                Style::font(TextStyle::subheadline, QFont::DemiBold), ColorRole::primary, m_disclosure),
            0, Qt::AlignVCenter);
        disclosureLabel->addStretch(1);
        affectedLayout->addWidget(m_disclosure);
        m_lines = new QWidget(m_affected);
        m_lines->setObjectName(QStringLiteral("affectedItems"));
        m_linesLayout = WidgetLayout::vbox(m_lines, 10, QMargins(0, 12, 0, 0));
        affectedLayout->addWidget(m_lines);
        column->addWidget(m_affected);
        QObject::connect(m_disclosure, &QAbstractButton::clicked, this,
                         [this] { m_sheet->setShowsPermissionDetails(!m_sheet->showsPermissionDetails()); });

        column->addWidget(new Divider(this));
        m_detailMessage =
            new TextLabel(QString(), Style::font(TextStyle::footnote), ColorRole::secondary, this);
        m_detailMessage->setObjectName(QStringLiteral("helperDetailMessage"));
        column->addWidget(m_detailMessage);

        auto* buttons = new QWidget(this);
        QHBoxLayout* buttonLayout = WidgetLayout::hbox(buttons, 10);
        m_helperButton = new Button(QString(), Button::Kind::prominent, Button::Size::sheet, buttons);
        m_helperButton->setObjectName(QStringLiteral("helperActionButton"));
        m_helperButton->setAutoDefault(false);
        m_openSettingsButton = new Button(UninstallConfirmSheet::tr("Open Login Items"),
                                          Button::Kind::bordered, Button::Size::sheet, buttons);
        m_openSettingsButton->setObjectName(QStringLiteral("openLoginItemsButton"));
        m_openSettingsButton->setAutoDefault(false);
        buttonLayout->addWidget(m_helperButton);
        buttonLayout->addWidget(m_openSettingsButton);
        buttonLayout->addStretch(1);
        column->addWidget(buttons);
        QObject::connect(m_helperButton, &QAbstractButton::clicked, this, [onHelperAction] {
            if (onHelperAction)
                onHelperAction();
        });
        QObject::connect(m_openSettingsButton, &QAbstractButton::clicked, this, [onOpenHelperSettings] {
            if (onOpenHelperSettings)
                onOpenHelperSettings();
        });
    }

    void render(const UninstallPreflight& preflight, bool showsDetails) {
        m_summary->setFullText(preflight.preflightSummary());
        const QStringList lines = preflight.protectedItemDescriptions();
        m_affected->setHidden(lines.isEmpty());
        if (lines != m_shownLines) {
            m_shownLines = lines;
            qDeleteAll(m_lines->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
            for (const QString& line : lines) {
                auto* row = new QWidget(m_lines);
                row->setObjectName(QStringLiteral("affectedItemLine"));
                row->setAccessibleName(line);
                QHBoxLayout* rowLayout = WidgetLayout::hbox(row, 10);
                auto* mark = new SymbolLabel(QStringLiteral("exclamationmark.circle.fill"),
                                             Style::pointSize(TextStyle::caption), ColorRole::orange, row);
                auto* markHolder = new QWidget(row);
                WidgetLayout::vbox(markHolder, 0, QMargins(0, 2, 0, 0))->addWidget(mark);
                rowLayout->addWidget(markHolder, 0, Qt::AlignTop);
                auto* text = new TextLabel(line, Style::font(TextStyle::footnote), ColorRole::secondary, row);
                text->setObjectName(QStringLiteral("affectedItemText"));
                rowLayout->addWidget(text, 1, Qt::AlignTop);
                m_linesLayout->addWidget(row);
            }
        }
        m_disclosure->setChecked(showsDetails);
        m_disclosureChevron->setSymbol(showsDetails ? QStringLiteral("chevron.down")
                                                    : QStringLiteral("chevron.right"));
        m_lines->setHidden(!showsDetails);
    }

    void renderHelper(const PrivilegedHelperManager* manager) {
        const AdminHelperState state = manager ? manager->state() : AdminHelperState::checking();
        m_detailMessage->setFullText(manager ? manager->detailMessage() : QString());
        m_helperButton->setTitle(manager ? manager->helperActionTitle()
                                         : UninstallConfirmSheet::tr("Enable Admin Helper"));
        m_helperButton->setEnabled(!(manager && manager->isWorking()));
        m_openSettingsButton->setHidden(state.kind != AdminHelperState::Case::requiresApproval);
    }

private:
    UninstallConfirmSheet* m_sheet;
    TextLabel* m_summary;
    QWidget* m_affected;
    PlainButton* m_disclosure;
    SymbolLabel* m_disclosureChevron;
    QWidget* m_lines;
    QVBoxLayout* m_linesLayout;
    QStringList m_shownLines;
    TextLabel* m_detailMessage;
    Button* m_helperButton;
    Button* m_openSettingsButton;
};

class FooterBar : public QWidget {
public:
    FooterBar(std::function<void()> onCancel, std::function<void()> onConfirm, QWidget* parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("footerBar"));
        QVBoxLayout* column = WidgetLayout::vbox(this, 0);
        column->addWidget(new Divider(this));
        m_bar = new QWidget(this);
        m_bar->installEventFilter(this);
        QHBoxLayout* bar = WidgetLayout::hbox(m_bar, 16, QMargins(24, 16, 24, 16));

        auto* sizeGroup = new QWidget(m_bar);
        QHBoxLayout* sizeLayout = WidgetLayout::hbox(sizeGroup, 8);
        sizeLayout->addWidget(new SymbolLabel(QStringLiteral("arrow.up.circle.fill"),
                                              Style::pointSize(TextStyle::title3), ColorRole::green,
                                              sizeGroup),
                              0, Qt::AlignVCenter);
        auto* sizeTexts = new QWidget(sizeGroup);
        QVBoxLayout* sizeTextLayout = WidgetLayout::vbox(sizeTexts, 1);
        m_size = new TextLabel(QString(),
                               Style::font(TextStyle::headline, std::nullopt, Style::Design::standard, true),
                               ColorRole::primary, sizeTexts);
        m_size->setObjectName(QStringLiteral("footerTotalSize"));
        m_size->setWordWrap(false);
        sizeTextLayout->addWidget(m_size);
        auto* freed = new TextLabel(UninstallConfirmSheet::tr("will be freed"),
                                    Style::font(TextStyle::caption2), ColorRole::secondary, sizeTexts);
        freed->setWordWrap(false);
        sizeTextLayout->addWidget(freed);
        sizeLayout->addWidget(sizeTexts, 0, Qt::AlignVCenter);
        bar->addWidget(sizeGroup, 0, Qt::AlignVCenter);
        bar->addSpacerItem(new QSpacerItem(20, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));

        auto* buttons = new QWidget(m_bar);
        QHBoxLayout* buttonLayout = WidgetLayout::hbox(buttons, 10);
        auto* cancel = new Button(UninstallConfirmSheet::tr("Cancel"), Button::Kind::bordered,
                                  Button::Size::largeSheet, buttons);
        cancel->setObjectName(QStringLiteral("cancelButton"));
        m_uninstall = new Button(UninstallConfirmSheet::tr("Uninstall"), Button::Kind::prominent,
                                 Button::Size::largeSheet, buttons);
        m_uninstall->setObjectName(QStringLiteral("uninstallButton"));
        m_uninstall->setSymbol(QStringLiteral("trash"));
        m_uninstall->setTint(ColorRole::red);
        m_uninstall->setMinimumLabelWidth(80);
        // No keyboard default: Return must not confirm a removal.
        for (Button* button : {cancel, m_uninstall}) {
            button->setAutoDefault(false);
            button->setDefault(false);
        }
        buttonLayout->addWidget(cancel);
        buttonLayout->addWidget(m_uninstall);
        bar->addWidget(buttons, 0, Qt::AlignVCenter);
        column->addWidget(m_bar);

        QObject::connect(cancel, &QAbstractButton::clicked, this, [onCancel] {
            if (onCancel)
                onCancel();
        });
        QObject::connect(m_uninstall, &QAbstractButton::clicked, this, [onConfirm] {
            if (onConfirm)
                onConfirm();
        });
    }

    void render(qint64 totalSize, bool canConfirm) {
        m_size->setFullText(byteCountFormatter().string(totalSize));
        m_uninstall->setEnabled(canConfirm);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_bar && event->type() == QEvent::Paint) {
            // The ultra-thin material: a translucent fill of the window colour, with a faint top line.
            QPainter painter(m_bar);
            const bool isDark = Style::isDark(this);
            painter.fillRect(m_bar->rect(), Style::withOpacity(palette().color(QPalette::Window), 0.7));
            painter.fillRect(QRect(0, 0, m_bar->width(), 1), Style::rgb(1, 1, 1, isDark ? 0.06 : 0.03));
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    QWidget* m_bar;
    TextLabel* m_size;
    Button* m_uninstall;
};

} // namespace UninstallConfirm

using namespace UninstallConfirm;

UninstallConfirmSheet::UninstallConfirmSheet(PrivilegedHelperManager* helperManager, InstalledApp app,
                                             QList<RelatedFile> files, UninstallPreflight preflight,
                                             DeletionMode deletionMode, Callback onConfirm, Callback onCancel,
                                             Callback onHelperAction, Callback onOpenHelperSettings,
                                             QWidget* parent)
    : QWidget(parent)
    , m_helperManager(helperManager)
    , m_app(std::move(app))
    , m_files(std::move(files))
    , m_preflight(std::move(preflight))
    , m_deletionMode(deletionMode) {
    setObjectName(QStringLiteral("uninstallConfirmSheet"));
    setMinimumSize(560, 460);
    setMaximumSize(740, 840);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    QVBoxLayout* stack = WidgetLayout::vbox(this, 0);

    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setObjectName(QStringLiteral("sectionsScrollArea"));
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scrollArea->viewport()->setAutoFillBackground(false);
    auto* column = new QWidget(m_scrollArea);
    column->setObjectName(QStringLiteral("sectionColumn"));
    QVBoxLayout* sections = WidgetLayout::vbox(column, 20, QMargins(24, 24, 24, 24));

    m_headerCard = new HeaderCard(column);
    m_summaryStatsRow = new SummaryStatsRow(column);
    m_selectedItemsSection = new SelectedItemsSection(this, column);
    m_deletionModeCard = new DeletionModeCard(column);

    m_protectedContainersNotice = new AppSurface(AppSurfaceVariant::warning, 20, column);
    m_protectedContainersNotice->setObjectName(QStringLiteral("protectedContainersNotice"));
    QVBoxLayout* notice = WidgetLayout::vbox(m_protectedContainersNotice, 10, QMargins(18, 18, 18, 18));
    notice->addWidget(WidgetLayout::symbolWithText(
        QStringLiteral("trash.slash"), tr("Protected containers will be deleted directly"),
        Style::font(TextStyle::headline), ColorRole::orange, m_protectedContainersNotice));
    notice->addWidget(
        new TextLabel(tr("macOS protects sandbox containers, so Admin Helper removes them immediately "
                         "instead of moving them to Trash."),
                      Style::font(TextStyle::footnote), ColorRole::secondary, m_protectedContainersNotice));

    m_adminPermissionCard =
        new AdminPermissionCard(std::move(onHelperAction), std::move(onOpenHelperSettings), this, column);

    auto* footnote = new TextLabel(
        tr("This action may require reauthorization if some files are locked or managed by another process."),
        Style::font(TextStyle::footnote), ColorRole::tertiary, column);
    footnote->setObjectName(QStringLiteral("footnote"));
    footnote->setContentsMargins(0, 2, 0, 0);

    for (QWidget* section : std::initializer_list<QWidget*>{
             m_headerCard, m_summaryStatsRow, m_selectedItemsSection, m_deletionModeCard,
             m_protectedContainersNotice, m_adminPermissionCard, footnote})
        sections->addWidget(section);
    sections->addStretch(1);
    m_scrollArea->setWidget(column);
    column->setAutoFillBackground(false);
    stack->addWidget(m_scrollArea, 1);

    m_footerBar = new FooterBar(std::move(onCancel), std::move(onConfirm), this);
    stack->addWidget(m_footerBar);

    if (m_helperManager) {
        for (auto signal :
             {&PrivilegedHelperManager::stateChanged, &PrivilegedHelperManager::detailMessageChanged,
              &PrivilegedHelperManager::isWorkingChanged})
            connect(m_helperManager, signal, this, &UninstallConfirmSheet::renderHelper);
    }
    render();
}

UninstallConfirmSheet::~UninstallConfirmSheet() = default;

void UninstallConfirmSheet::setInputs(InstalledApp app, QList<RelatedFile> files,
                                      UninstallPreflight preflight, DeletionMode deletionMode) {
    m_app = std::move(app);
    m_files = std::move(files);
    m_preflight = std::move(preflight);
    m_deletionMode = deletionMode;
    render();
}

bool UninstallConfirmSheet::canConfirm() const {
    if (m_preflight.protectedItems.isEmpty())
        return true;
    return m_helperManager && m_helperManager->state() == AdminHelperState::enabled();
}

qint64 UninstallConfirmSheet::totalSize() const {
    qint64 total = std::max<qint64>(m_app.size, 0);
    for (const RelatedFile& file : m_files)
        total += file.size;
    return total;
}

QList<UninstallConfirmSheet::RemovalEntry> UninstallConfirmSheet::entries() const {
    return entries(m_app, m_files, QDir::homePath());
}

QList<UninstallConfirmSheet::RemovalEntry> UninstallConfirmSheet::entries(const InstalledApp& app,
                                                                          const QList<RelatedFile>& files,
                                                                          const QString& home) {
    using UninstallFlowText::abbreviatingHome;
    using UninstallFlowText::pathText;
    QList<RemovalEntry> list;
    const QString appPath = pathText(app.path.toLocalFile());
    list.append({app.id, QFileInfo(appPath).fileName(), abbreviatingHome(appPath, home), tr("Application"),
                 QStringLiteral("app.dashed"), app.size});
    for (const RelatedFile& file : files) {
        const QString path = pathText(file.url.toLocalFile());
        list.append({file.id.toString(QUuid::WithoutBraces).toUpper(), QFileInfo(path).fileName(),
                     abbreviatingHome(path, home), displayName(file.type), icon(file.type), file.size});
    }
    return list;
}

void UninstallConfirmSheet::setShowsSelectedItems(bool shows, bool animated) {
    m_showsSelectedItems = shows;
    m_selectedItemsSection->setExpanded(shows, animated);
    render();
}

void UninstallConfirmSheet::setShowsPermissionDetails(bool shows) {
    m_showsPermissionDetails = shows;
    render();
}

void UninstallConfirmSheet::setHoveredEntryID(const std::optional<QString>& id) {
    m_hoveredEntryID = id;
    m_selectedItemsSection->setHovered(id);
}

QSize UninstallConfirmSheet::sizeHint() const {
    return {640, 700};
}

void UninstallConfirmSheet::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    configureDisclosureState();
    if (!m_refreshStarted) {
        m_refreshStarted = true;
        startHelperStatusRefresh();
    }
}

void UninstallConfirmSheet::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_refreshStarted = false;
}

void UninstallConfirmSheet::configureDisclosureState() {
    if (m_didConfigureDisclosureState)
        return;
    m_showsSelectedItems = m_files.size() < 8;
    m_showsPermissionDetails = m_preflight.protectedItemDescriptions().size() < 7;
    m_didConfigureDisclosureState = true;
    m_selectedItemsSection->setExpanded(m_showsSelectedItems, false);
    render();
}

void UninstallConfirmSheet::startHelperStatusRefresh() {
    if (!m_helperManager)
        return;
    // The refresh publishes through the manager, which outlives the sheet; nothing here runs after it.
    [](QPointer<PrivilegedHelperManager> manager) -> QCoro::Task<> {
        if (manager)
            co_await manager->refreshStatus();
    }(m_helperManager);
}

void UninstallConfirmSheet::render() {
    const QList<RemovalEntry> list = entries();
    m_headerCard->render(m_app);
    m_summaryStatsRow->render(m_files.size() + 1, totalSize(), m_deletionMode);
    m_selectedItemsSection->render(list, m_showsSelectedItems);
    m_deletionModeCard->render(m_deletionMode);
    m_protectedContainersNotice->setHidden(
        !(m_deletionMode == DeletionMode::moveToTrash && m_preflight.hasSandboxContainerItems()));
    m_adminPermissionCard->setHidden(m_preflight.protectedItems.isEmpty());
    m_adminPermissionCard->render(m_preflight, m_showsPermissionDetails);
    renderHelper();
}

void UninstallConfirmSheet::renderHelper() {
    m_adminPermissionCard->renderHelper(m_helperManager.data());
    m_footerBar->render(totalSize(), canConfirm());
}
