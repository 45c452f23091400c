#include "RelatedFilesListView.h"

#include "platform/Symbols.h"
#include "views/main/RelatedFileGroupHeader.h"
#include "views/widgets/ByteCountFormatter.h"
#include "views/widgets/Card.h"
#include "views/widgets/EaseInOutTransition.h"
#include "views/widgets/Style.h"
#include "views/widgets/Surface.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int cardPadding = 14;
constexpr int groupSpacing = 12;
constexpr int rowIndent = 22;
constexpr int rowSpacing = 2;
constexpr int collapseMs = 200;
// Rows are made this far beyond the visible part, so that a quick scroll finds them ready.
constexpr int bandMargin = 240;

int rowPitch() {
    return RelatedFileRowView::rowHeight() + rowSpacing;
}

int bodyHeight(qsizetype count) {
    return count == 0 ? 0 : static_cast<int>(count) * rowPitch() - rowSpacing;
}

} // namespace

struct RelatedFilesListView::Group {
    FileType type;
    RelatedFileGroupHeader* header = nullptr;
    QWidget* body = nullptr;
    QGraphicsOpacityEffect* fade = nullptr;
    EaseInOutTransition* expansion = nullptr; // 1 expanded, 0 collapsed
    QList<RelatedFile> files;
    bool isPresent = false;
    std::map<qsizetype, RelatedFileRowView*> rows; // by position in files
};

void RelatedFilesListView::releaseRow(Group& group, std::map<qsizetype, RelatedFileRowView*>::iterator it) {
    it->second->hide();
    m_spareRows.append(it->second);
    group.rows.erase(it);
}

void RelatedFilesListView::releaseAll(Group& group) {
    while (!group.rows.empty())
        releaseRow(group, group.rows.begin());
}

// The card's content: reports the height the groups need and lays them out when resized.
class RelatedFilesListView::Canvas : public QWidget {
public:
    explicit Canvas(RelatedFilesListView* owner)
        : m_owner(owner) {}
    QSize sizeHint() const override { return {320, m_owner->contentHeight()}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        m_owner->relayout();
    }

private:
    RelatedFilesListView* m_owner;
};

RelatedFilesListView::RelatedFilesListView(QList<RelatedFile> files,
                                           RelatedFileRowView::ToggleCallback onToggle,
                                           RelatedFileRowView::RevealCallback onReveal, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("relatedFilesList"));
    auto* canvas = new Canvas(this);
    m_canvas = canvas;
    // The list is the card itself, so that its shadow falls outside it onto the pane.
    decorateAsCard(this, AppSurfaceVariant::neutral, 18);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_canvas);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_canvas->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFiles(std::move(files), std::move(onToggle), std::move(onReveal));
}

RelatedFilesListView::~RelatedFilesListView() {
    for (const QPointer<QObject>& watched : m_watched) {
        if (watched)
            watched->removeEventFilter(this);
    }
}

RelatedFilesListView::Group& RelatedFilesListView::groupFor(FileType type) {
    std::unique_ptr<Group>& slot = m_widgets[type];
    if (slot)
        return *slot;
    slot = std::make_unique<Group>();
    Group& group = *slot;
    group.type = type;
    group.header = new RelatedFileGroupHeader(type, m_canvas);
    connect(group.header, &QAbstractButton::clicked, this, [this, type] { toggleGroup(type); });
    group.body = new QWidget(m_canvas);
    group.body->setObjectName(QStringLiteral("groupRows.") + rawValue(type));
    group.fade = new QGraphicsOpacityEffect(group.body);
    group.fade->setEnabled(false);
    group.body->setGraphicsEffect(group.fade);
    Group* raw = &group;
    group.expansion = new EaseInOutTransition(
        collapseMs,
        [this, raw](qreal value) {
            // The rows fade with the group's height; outside the transition they are drawn directly.
            raw->fade->setOpacity(value);
            raw->fade->setEnabled(value > 0 && value < 1);
            m_canvas->updateGeometry();
            relayout();
        },
        this);
    group.expansion->setTarget(!m_collapsedGroups.contains(rawValue(type)), false);
    return group;
}

void RelatedFilesListView::setFiles(QList<RelatedFile> files, RelatedFileRowView::ToggleCallback onToggle,
                                    RelatedFileRowView::RevealCallback onReveal) {
    m_files = std::move(files);
    m_onToggle = std::move(onToggle);
    m_onReveal = std::move(onReveal);
    m_groups = relatedFileGroups(m_files);

    for (auto& [type, group] : m_widgets)
        group->isPresent = false;
    for (const RelatedFileGroup& shown : m_groups) {
        Group& group = groupFor(shown.type);
        group.isPresent = true;
        group.files = shown.files;
        group.header->setGroup(shown, m_collapsedGroups.contains(rawValue(shown.type)));
        group.header->show();

        // A row that still shows a listed leftover moves with it and keeps its hover state.
        QHash<QUuid, qsizetype> positions;
        for (qsizetype i = 0; i < group.files.size(); ++i)
            positions.insert(group.files[i].id, i);
        std::map<qsizetype, RelatedFileRowView*> kept;
        for (auto it = group.rows.begin(); it != group.rows.end();) {
            const auto position = positions.constFind(it->second->file().id);
            if (position == positions.constEnd()) {
                releaseRow(group, it++);
                continue;
            }
            it->second->setFile(group.files[*position], m_onToggle, m_onReveal);
            kept.emplace(*position, it->second);
            ++it;
        }
        group.rows = std::move(kept);
    }
    for (auto& [type, group] : m_widgets) {
        if (!group->isPresent) {
            releaseAll(*group);
            group->files.clear();
            group->header->hide();
            group->body->hide();
        }
    }
    m_canvas->updateGeometry();
    relayout();
}

void RelatedFilesListView::toggleGroup(FileType type) {
    const QString key = rawValue(type);
    const bool collapse = !m_collapsedGroups.contains(key);
    if (collapse)
        m_collapsedGroups.insert(key);
    else
        m_collapsedGroups.remove(key);
    Group& group = groupFor(type);
    const auto shown = std::find_if(m_groups.begin(), m_groups.end(),
                                    [type](const RelatedFileGroup& g) { return g.type == type; });
    if (shown != m_groups.end())
        group.header->setGroup(*shown, collapse);
    group.expansion->setTarget(!collapse);
}

RelatedFileGroupHeader* RelatedFilesListView::header(FileType type) const {
    const auto it = m_widgets.find(type);
    return it == m_widgets.end() || !it->second->isPresent ? nullptr : it->second->header;
}

QList<RelatedFileRowView*> RelatedFilesListView::rows(FileType type) const {
    QList<RelatedFileRowView*> result;
    const auto it = m_widgets.find(type);
    if (it == m_widgets.end())
        return result;
    for (const auto& [position, row] : it->second->rows)
        result.append(row);
    return result;
}

int RelatedFilesListView::contentHeight() const {
    int y = cardPadding;
    const int headerHeight = RelatedFileGroupHeader::preferredHeight();
    for (qsizetype g = 0; g < m_groups.size(); ++g) {
        const auto it = m_widgets.find(m_groups[g].type);
        const qreal expansion = it == m_widgets.end() ? 1.0 : it->second->expansion->value();
        y += headerHeight + qRound(expansion * bodyHeight(m_groups[g].files.size()));
        if (g + 1 < m_groups.size())
            y += groupSpacing;
    }
    return y + cardPadding;
}

QSize RelatedFilesListView::sizeHint() const {
    return m_canvas->sizeHint();
}

QSize RelatedFilesListView::minimumSizeHint() const {
    return {0, sizeHint().height()};
}

void RelatedFilesListView::relayout() {
    if (m_relayingOut)
        return;
    m_relayingOut = true;
    const int width = m_canvas->width() - 2 * cardPadding;
    int y = cardPadding;
    for (qsizetype g = 0; g < m_groups.size(); ++g) {
        Group& group = groupFor(m_groups[g].type);
        const int headerHeight = RelatedFileGroupHeader::preferredHeight();
        group.header->setGeometry(cardPadding, y, width, headerHeight);
        y += headerHeight;
        const int height = qRound(group.expansion->value() * bodyHeight(group.files.size()));
        group.body->setGeometry(cardPadding + rowIndent, y, std::max(0, width - rowIndent), height);
        group.body->setVisible(height > 0);
        y += height;
        if (g + 1 < m_groups.size())
            y += groupSpacing;
    }
    m_relayingOut = false;
    updateRows();
}

QRect RelatedFilesListView::visibleBand() const {
    if (!m_scrollArea)
        return m_canvas->rect();
    const QWidget* viewport = m_scrollArea->viewport();
    const QRect band(m_canvas->mapFrom(viewport, QPoint(0, 0)), viewport->size());
    return band.adjusted(0, -bandMargin, 0, bandMargin);
}

void RelatedFilesListView::updateRows() {
    // Rows are made once the list is on screen and knows its scroll area.
    if (!isVisible())
        return;
    if (m_watched.isEmpty())
        watchAncestors();
    const QRect band = visibleBand();
    const int pitch = rowPitch();
    for (const RelatedFileGroup& shown : std::as_const(m_groups)) {
        Group& group = groupFor(shown.type);
        const QRect body = group.body->geometry();
        const QRect seen = band.intersected(body).translated(-body.topLeft());
        if (!group.body->isVisibleTo(m_canvas) || seen.isEmpty() || group.files.isEmpty()) {
            releaseAll(group);
            continue;
        }
        const qsizetype first = std::clamp<qsizetype>(seen.top() / pitch, 0, group.files.size() - 1);
        const qsizetype last = std::clamp<qsizetype>(seen.bottom() / pitch, 0, group.files.size() - 1);
        for (auto it = group.rows.begin(); it != group.rows.end();) {
            if (it->first < first || it->first > last)
                releaseRow(group, it++);
            else
                ++it;
        }
        // The full height of the rows, not the animated one: a collapsing group clips them instead.
        const int rowWidth = group.body->width();
        for (qsizetype i = first; i <= last; ++i) {
            RelatedFileRowView*& row = group.rows[i];
            if (!row) {
                if (!m_spareRows.isEmpty()) {
                    row = m_spareRows.takeLast();
                    if (row->parentWidget() != group.body)
                        row->setParent(group.body);
                    row->setFile(group.files[i], m_onToggle, m_onReveal);
                } else {
                    row = new RelatedFileRowView(group.files[i], m_onToggle, m_onReveal, group.body);
                }
            }
            row->setGeometry(0, static_cast<int>(i) * pitch, rowWidth, RelatedFileRowView::rowHeight());
            row->show();
        }
    }
}

void RelatedFilesListView::watchAncestors() {
    for (const QPointer<QObject>& watched : std::as_const(m_watched)) {
        if (watched)
            watched->removeEventFilter(this);
    }
    m_watched.clear();
    m_scrollArea = nullptr;
    // Scrolling moves the scroll area's content, and the sections above move the list: either moves
    // one of these ancestors, which says which rows are in view now.
    for (QWidget* ancestor = this; ancestor; ancestor = ancestor->parentWidget()) {
        ancestor->installEventFilter(this);
        m_watched.append(ancestor);
        auto* area = qobject_cast<QAbstractScrollArea*>(ancestor->parentWidget());
        if (area && area->viewport() == ancestor) {
            m_scrollArea = area;
            break;
        }
    }
}

bool RelatedFilesListView::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange) {
        watchAncestors();
        updateRows();
    } else if (event->type() == QEvent::Show) {
        updateRows();
    }
    return QWidget::event(event);
}

bool RelatedFilesListView::eventFilter(QObject* watched, QEvent* event) {
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && watched != m_canvas)
        updateRows();
    else if (event->type() == QEvent::ParentChange && watched != this)
        watchAncestors();
    return QWidget::eventFilter(watched, event);
}
