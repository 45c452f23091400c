#pragma once

#include "cleanup/UninstallPreflight.h"
#include "model/DeletionMode.h"
#include "model/InstalledApp.h"
#include "model/RelatedFile.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class PrivilegedHelperManager;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace UninstallConfirm {
class AdminPermissionCard;
class DeletionModeCard;
class FooterBar;
class HeaderCard;
class SelectedItemsSection;
class SummaryStatsRow;
} // namespace UninstallConfirm

// The sheet shown before an uninstall: what goes, how, whether the admin helper is needed, and the
// buttons that confirm or cancel. It follows the helper manager's published state while it is open.
class UninstallConfirmSheet : public QWidget {
    Q_OBJECT

public:
    using Callback = std::function<void()>;
    // What the sheet's buttons do; built with designated initializers, as all four have one type.
    struct Callbacks {
        Callback onConfirm;
        Callback onCancel;
        Callback onHelperAction;
        Callback onOpenHelperSettings;
    };

    // One line of the "Selected Items" list.
    struct RemovalEntry {
        QString id;
        QString title;
        QString subtitle; // the path, with a leading home folder written as "~"
        QString detail;
        QString icon;
        std::optional<qint64> size;

        friend bool operator==(const RemovalEntry&, const RemovalEntry&) = default;
    };

    UninstallConfirmSheet(PrivilegedHelperManager* helperManager, InstalledApp app, QList<RelatedFile> files,
                          UninstallPreflight preflight, DeletionMode deletionMode, Callbacks callbacks,
                          QWidget* parent = nullptr);
    ~UninstallConfirmSheet() override;

    // The presenter's rebuild with new inputs; the view state stays.
    void setInputs(InstalledApp app, QList<RelatedFile> files, UninstallPreflight preflight,
                   DeletionMode deletionMode);

    const InstalledApp& app() const { return m_app; }
    // "Uninstall <name>?": the sheet's name as a dialog.
    QString title() const;
    const QList<RelatedFile>& files() const { return m_files; }
    const UninstallPreflight& preflight() const { return m_preflight; }
    DeletionMode deletionMode() const { return m_deletionMode; }

    bool canConfirm() const;
    qint64 totalSize() const;
    QList<RemovalEntry> entries() const;
    static QList<RemovalEntry> entries(const InstalledApp& app, const QList<RelatedFile>& files,
                                       const QString& home);

    bool showsSelectedItems() const { return m_showsSelectedItems; }
    void setShowsSelectedItems(bool shows, bool animated = false);
    bool showsPermissionDetails() const { return m_showsPermissionDetails; }
    void setShowsPermissionDetails(bool shows);
    bool didConfigureDisclosureState() const { return m_didConfigureDisclosureState; }
    std::optional<QString> hoveredEntryID() const { return m_hoveredEntryID; }
    void setHoveredEntryID(const std::optional<QString>& id);

    QSize sizeHint() const override;
    // Its sections scroll, so its height is the frame's, not one its text needs at a width.
    bool hasHeightForWidth() const override { return false; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void configureDisclosureState();
    void startHelperStatusRefresh();
    void render();
    void renderHelper();

    QPointer<PrivilegedHelperManager> m_helperManager;
    InstalledApp m_app;
    QList<RelatedFile> m_files;
    UninstallPreflight m_preflight;
    DeletionMode m_deletionMode;

    bool m_showsSelectedItems = true;
    bool m_showsPermissionDetails = false;
    bool m_didConfigureDisclosureState = false;
    std::optional<QString> m_hoveredEntryID;

    // The refresh started for the current time on screen; a later showing starts its own.
    bool m_refreshStarted = false;

    QScrollArea* m_scrollArea = nullptr;
    UninstallConfirm::HeaderCard* m_headerCard = nullptr;
    UninstallConfirm::SummaryStatsRow* m_summaryStatsRow = nullptr;
    UninstallConfirm::SelectedItemsSection* m_selectedItemsSection = nullptr;
    UninstallConfirm::DeletionModeCard* m_deletionModeCard = nullptr;
    QWidget* m_protectedContainersNotice = nullptr;
    UninstallConfirm::AdminPermissionCard* m_adminPermissionCard = nullptr;
    UninstallConfirm::FooterBar* m_footerBar = nullptr;
};
