#pragma once

#include "views/main/LeftoverBody.h"
#include "views/main/RelatedFilesListView.h"
#include "views/widgets/Button.h"
#include "views/widgets/TextLabel.h"

#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

// "Leftover Files" with its selection and scan buttons, over a hint, a message or the grouped list.
class LeftoverSection : public QWidget {
    Q_OBJECT

public:
    struct State {
        LeftoverBody body;
        bool hasLibraryAccess;
        bool isFindingRelatedFiles;
        bool hasScanResults;
        bool hasVisibleLeftovers;
    };

    explicit LeftoverSection(QWidget* parent);
    // The list is made when its state begins and dropped when it ends, so its collapsed groups last
    // exactly as long as it is shown.
    void setState(const State& state, const QList<RelatedFile>& visible,
                  RelatedFilesListView::ToggleCallback onToggle,
                  RelatedFilesListView::RevealCallback onReveal);

    LeftoverBody body() const { return m_body; }
    Button* selectAllButton() const { return m_selectAll; }
    Button* deselectButton() const { return m_deselect; }
    Button* scanButton() const { return m_scan; }
    Button* excludeButton() const { return m_exclude; }
    Button* loginItemsButton() const { return m_loginItems; }
    RelatedFilesListView* list() const { return m_list; }

protected:
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* messageFrame(const char* objectName);
    void placeListShadow();
    void makeSpareList();

    LeftoverBody m_body = LeftoverBody::hint;
    Button* m_selectAll;
    Button* m_deselect;
    Button* m_scan;
    QWidget* m_hint;
    TextLabel* m_hintText;
    QWidget* m_nothingFound;
    QWidget* m_allHidden;
    Button* m_exclude;
    Button* m_loginItems;
    QPointer<RelatedFilesListView> m_list;
    // Made while nothing else happens, so that a scan's first results do not wait for a new list.
    QPointer<RelatedFilesListView> m_spareList;
    // The list card's shadow, cast by a bare widget of the card's size behind this section in the
    // pane, which has room for it: inside this section it would be cut at the section's edges.
    QPointer<QWidget> m_listShadow;
    QVBoxLayout* m_stack;
};
