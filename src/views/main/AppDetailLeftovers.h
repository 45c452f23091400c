#pragma once

#include "model/InstalledApp.h"
#include "views/main/RelatedFilesListView.h"
#include "views/widgets/TextLabel.h"

#include <QPointer>
#include <QWidget>

class Button;
class QVBoxLayout;

// The lower sections of the detail pane: the summary figures, the leftover section and the uninstall
// card. Each shows what it is given and exposes its buttons; the pane connects them to its callbacks.

// Leftover count, selected count and the size the selection frees, on one card.
class LeftoverSummaryCards : public QWidget {
    Q_OBJECT

public:
    explicit LeftoverSummaryCards(QWidget* parent);
    // Only visible leftovers are counted and summed.
    void setLeftovers(const QList<RelatedFile>& visible, const QList<RelatedFile>& selected);
    QString value(int metric) const { return m_values[metric]->text(); }

private:
    TextLabel* m_values[3];
};

// What the leftover section shows under its header.
enum class LeftoverBody {
    hint,         // before the first scan
    scanning,     // the first scan runs: nothing
    nothingFound, // scanned, no leftovers
    allHidden,    // leftovers, every one hidden
    list,
};
LeftoverBody leftoverBody(const InstalledApp& app, bool isScanned, bool isFindingRelatedFiles);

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
                  RelatedFileRowView::ToggleCallback onToggle, RelatedFileRowView::RevealCallback onReveal);

    LeftoverBody body() const { return m_body; }
    Button* selectAllButton() const { return m_selectAll; }
    Button* deselectButton() const { return m_deselect; }
    Button* scanButton() const { return m_scan; }
    Button* excludeButton() const { return m_exclude; }
    Button* loginItemsButton() const { return m_loginItems; }
    RelatedFilesListView* list() const { return m_list; }

private:
    QWidget* messageFrame(const char* objectName);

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
    QVBoxLayout* m_stack;
};

// The card that starts the uninstall.
class UninstallCard : public QWidget {
    Q_OBJECT

public:
    explicit UninstallCard(QWidget* parent);
    Button* uninstallButton() const { return m_uninstall; }

private:
    Button* m_uninstall;
};
