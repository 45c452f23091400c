/*
 * Builds the General page from three sections, each tied to one AppSettings value. Each control
 * writes to the settings on user action. A show lambda, run once at construction and again on the
 * matching change signal, redraws the control from the settings, so what is shown always comes
 * from the settings. The excluded-paths list is rebuilt whole on each change: excludedPathRow
 * makes one row per path, and its Remove button records in m_focusRemoveAt where keyboard focus
 * should land after the rebuild.
 */
#include "SettingsGeneralPage.h"

#include "SettingsRows.h"
#include "SettingsSection.h"
#include "model/DeletionMode.h"
#include "state/AppSettings.h"
#include "views/widgets/Button.h"
#include "views/widgets/CheckBox.h"
#include "views/widgets/LocalizedFormat.h"
#include "views/widgets/Picker.h"
#include "views/widgets/Style.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace SettingsRows;

SettingsGeneralPage::SettingsGeneralPage(AppSettings& settings, std::function<void(const QUrl&)> reveal,
                                         QWidget* parent)
    : SettingsForm(parent)
    , m_settings(settings)
    , m_reveal(std::move(reveal)) {
    setObjectName(QStringLiteral("generalTab"));

    SettingsSection* removal = addSection(tr("Removal"), QStringLiteral("trash"));
    auto* modeRow = new QHBoxLayout;
    auto* modeLabel = new QLabel(tr("Deletion Mode"));
    modeLabel->setTextFormat(Qt::PlainText);
    auto* picker = new Picker(tr("Deletion Mode"));
    picker->setObjectName(QStringLiteral("deletionModePicker"));
    // Item data holds the mode as an int; showMode finds the current item by that same int, and
    // the activated handler turns it back into a DeletionMode.
    for (const DeletionMode mode : {DeletionMode::moveToTrash, DeletionMode::deleteImmediately})
        picker->addItem(title(mode), QVariant::fromValue(int(mode)));
    modeRow->addWidget(modeLabel);
    modeRow->addStretch();
    modeRow->addWidget(picker);
    removal->addRow(modeRow);
    TextLabel* modeDetail = text({});
    modeDetail->setObjectName(QStringLiteral("deletionModeDetail"));
    removal->addRow(modeDetail);
    const auto showMode = [this, picker, modeDetail] {
        // Blocked so that setting the index from the settings emits no change signals from the
        // picker.
        const QSignalBlocker blocker(picker);
        picker->setCurrentIndex(picker->findData(int(m_settings.deletionMode())));
        modeDetail->setFullText(detail(m_settings.deletionMode()));
    };
    // activated fires on a user's choice, not on setCurrentIndex, so this writes back only what
    // the user picked.
    connect(picker, &QComboBox::activated, this, [this, picker](int index) {
        m_settings.setDeletionMode(DeletionMode(picker->itemData(index).toInt()));
    });
    // picker is the context object: the connection ends when the picker is destroyed.
    connect(&m_settings, &AppSettings::deletionModeChanged, picker, showMode);
    showMode();

    SettingsSection* scanning = addSection(tr("Scanning"), QStringLiteral("magnifyingglass"));
    auto* systemApps = new CheckBox(tr("Show Apple / System Apps"));
    systemApps->setObjectName(QStringLiteral("showSystemApps"));
    systemApps->setAccessibleName(systemApps->text());
    scanning->addRow(systemApps);
    const auto showSystemApps = [this, systemApps] {
        // Without the blocker, setChecked would emit toggled and write the same value back to the
        // settings.
        const QSignalBlocker blocker(systemApps);
        systemApps->setChecked(m_settings.showSystemApps());
    };
    connect(systemApps, &QCheckBox::toggled, this, [this](bool on) { m_settings.setShowSystemApps(on); });
    connect(&m_settings, &AppSettings::showSystemAppsChanged, systemApps, showSystemApps);
    showSystemApps();

    SettingsSection* excluded = addSection(tr("Excluded Leftovers"), QStringLiteral("eye.slash"));
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("excludedPaths"));
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    excluded->addRow(list);
    QLabel* footnote =
        text(tr("Excluded paths stay out of future leftover scans until you remove them here."));
    footnote->setObjectName(QStringLiteral("excludedFootnote"));
    excluded->addRow(footnote);
    const auto showExcluded = [this, list, rows] {
        // Deletes every row widget, including the empty-list label or the summary from the
        // previous pass, before the rows are built again from the current list.
        while (QLayoutItem* item = rows->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        const QStringList paths = m_settings.excludedLeftoverPaths();
        if (paths.isEmpty()) {
            // An empty list has no Remove button to focus, so any pending focus request is
            // dropped.
            m_focusRemoveAt = -1;
            QLabel* empty = text(tr("No leftover paths are currently excluded from scans."),
                                 Style::TextStyle::body, Style::ColorRole::tertiary, list);
            empty->setObjectName(QStringLiteral("noExcludedPaths"));
            rows->addWidget(empty);
            return;
        }
        for (const QString& path : paths)
            rows->addWidget(excludedPathRow(path));
        if (m_focusRemoveAt >= 0) {
            const QList<QPushButton*> removes =
                list->findChildren<QPushButton*>(QStringLiteral("removeExcluded"));
            // The removed path's old index, clamped to the last remaining button: removing index 2
            // of three paths leaves two, and min(2, 1) focuses the new last one; removing index 0
            // focuses the path that followed it. removes is not empty here, since paths is not and
            // each row has a Remove button.
            removes.at(std::min<qsizetype>(m_focusRemoveAt, removes.size() - 1))
                ->setFocus(Qt::TabFocusReason);
            m_focusRemoveAt = -1;
        }
        auto* summary = new QWidget(list);
        summary->setObjectName(QStringLiteral("excludedSummary"));
        auto* summaryLayout = new QHBoxLayout(summary);
        summaryLayout->setContentsMargins(0, 0, 0, 0);
        QPushButton* clear = button(tr("Clear All Exclusions"), summary);
        clear->setObjectName(QStringLiteral("clearExclusions"));
        // Clears through the settings; the list itself is redrawn by the change handler connected
        // below, not here.
        connect(clear, &QPushButton::clicked, this, [this] { m_settings.setExcludedLeftoverPaths({}); });
        //: Count of excluded leftover paths in Settings
        TextLabel* count = text(localizedFormat(tr("%lld excluded path(s)"), {qint64(paths.size())}),
                                Style::TextStyle::footnote, Style::ColorRole::secondary, summary);
        count->setObjectName(QStringLiteral("excludedCount"));
        count->setFit(TextLabel::Fit::line);
        summaryLayout->addWidget(clear, 0, Qt::AlignVCenter);
        summaryLayout->addStretch();
        summaryLayout->addWidget(count, 0, Qt::AlignVCenter);
        rows->addWidget(summary);
    };
    // list is the context object, so the rebuilds stop once the list widget is gone.
    connect(&m_settings, &AppSettings::excludedLeftoverPathsChanged, list, showExcluded);
    showExcluded();
}

QWidget* SettingsGeneralPage::excludedPathRow(const QString& path) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("excludedPathRow"));
    row->setProperty("path", path);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // The upper line shows only the last path component; the full path below it can be selected
    // for copying.
    auto* name = new QLabel(QFileInfo(path).fileName(), row);
    name->setObjectName(QStringLiteral("excludedName"));
    name->setTextFormat(Qt::PlainText);
    name->setFont(Style::font(Style::TextStyle::subheadline, QFont::Medium));
    TextLabel* full = text(path, Style::TextStyle::caption, Style::ColorRole::secondary, row);
    full->setObjectName(QStringLiteral("excludedPath"));
    full->setSelectable(true);
    texts->addWidget(name);
    texts->addWidget(full);
    auto* reveal = new Button(tr("Reveal"), Button::Kind::borderless, Button::Size::regular, row);
    reveal->setObjectName(QStringLiteral("revealExcluded"));
    // autoDefault off keeps the button from becoming the default button when it takes focus.
    reveal->setAutoDefault(false);
    auto* remove = new Button(tr("Remove"), Button::Kind::borderless, Button::Size::regular, row);
    remove->setObjectName(QStringLiteral("removeExcluded"));
    remove->setAutoDefault(false);
    remove->setTint(Style::ColorRole::red);
    // One pair of buttons per path: each named after its path, so that they are told apart.
    const QString fileName = QFileInfo(path).fileName();
    //: Accessible name of an excluded path's Reveal button; the placeholder is the path's last component
    reveal->setAccessibleName(tr("Reveal %1").arg(fileName));
    //: Accessible name of an excluded path's Remove button; the placeholder is the path's last component
    remove->setAccessibleName(tr("Remove %1").arg(fileName));
    for (QPushButton* action : {reveal, remove})
        action->setAccessibleDescription(path);
    connect(reveal, &QPushButton::clicked, this, [this, path] { m_reveal(QUrl::fromLocalFile(path)); });
    connect(remove, &QPushButton::clicked, this, [this, path, remove] {
        // Only a Remove that holds the focus records its index. The index is taken before removal,
        // so it is the position of the path about to go, and showExcluded then hands focus to
        // whatever row takes that position.
        if (remove->hasFocus())
            m_focusRemoveAt = int(m_settings.excludedLeftoverPaths().indexOf(path));
        m_settings.removeExcludedLeftoverPath(path);
    });
    // Stretch factor 1 gives the texts the spare width; the buttons keep their size, aligned to
    // the row's top.
    layout->addLayout(texts, 1);
    layout->addWidget(reveal, 0, Qt::AlignTop);
    layout->addWidget(remove, 0, Qt::AlignTop);
    return row;
}
