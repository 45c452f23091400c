#pragma once

#include "model/InstalledApp.h"

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class AppDetailView;
class AppListView;
class AppSettings;
class AppUninstallerViewModel;
class EmptyStateView;
class PermissionViewModel;
class PrivilegedHelperManager;
class QAction;
class QSplitter;
class QStackedWidget;
class QToolBar;
class UninstallConfirmSheet;
class UninstallProgressView;
class WindowDropOverlay;

// The working main window: the application list beside the selected application's pane, the toolbar,
// the window-wide drop target, the confirmation and progress sheets and the error alert. It is the one
// place where the window's actions become calls of the shared objects.
class ContentView : public QWidget {
    Q_OBJECT

public:
    ContentView(AppSettings& settings, PermissionViewModel& permissionViewModel,
                PrivilegedHelperManager& helperManager, AppUninstallerViewModel& appViewModel,
                QWidget* parent = nullptr);
    ~ContentView() override;

    // The pane follows the list's selection at once, else the view model's.
    std::optional<InstalledApp> detailApp() const;

    const std::optional<QString>& selectedAppID() const { return m_selectedAppID; }
    void setSelectedAppID(const std::optional<QString>& id);
    bool isShowingConfirmSheet() const { return m_isShowingConfirmSheet; }
    const std::optional<InstalledApp>& pendingUninstallApp() const { return m_pendingUninstallApp; }
    bool isWindowDropTargeted() const { return m_isWindowDropTargeted; }

    QSplitter* splitter() const { return m_splitter; }
    QWidget* sidebar() const;
    AppListView* appList() const { return m_appList; }
    // The detail pane while an application is shown; it is kept from one application to the next and
    // discarded with the selection.
    AppDetailView* detailPane() const { return m_detailPane; }
    EmptyStateView* placeholder() const { return m_placeholder; }
    QToolBar* toolBar() const { return m_toolBar; }
    QAction* findLeftoversAction() const { return m_findLeftovers; }
    QAction* uninstallAction() const { return m_uninstall; }
    WindowDropOverlay* dropOverlay() const { return m_dropOverlay; }
    QDialog* confirmSheet() const { return m_confirmDialog; }
    QDialog* progressSheet() const { return m_progressDialog; }
    QMessageBox* errorAlert() const { return m_alert; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void renderDetail();
    AppDetailView* newDetailPane();
    void rebuildDetail();
    void keepFocusThrough(const std::function<void()>& rebuild);
    void renderToolbar();
    void syncSelection(const std::optional<QString>& id);
    void cancelSelectionSync();
    void followModelSelection();
    void beginUninstall();
    void setShowingConfirmSheet(bool showing);
    void renderConfirmSheet();
    void renderProgressSheet();
    void renderAlert();
    void setWindowDropTargeted(bool targeted);

    AppSettings& m_settings;
    PermissionViewModel& m_permissionViewModel;
    PrivilegedHelperManager& m_helperManager;
    AppUninstallerViewModel& m_appViewModel;

    std::optional<QString> m_selectedAppID;
    // The view model's selection as last seen, so that only a change of it moves the list.
    std::optional<QString> m_modelSelectedID;
    // The pending selection sync: a newer change bumps the generation, which cancels it.
    quint64 m_selectionSyncGeneration = 0;
    bool m_hasSelectionSync = false;
    bool m_isShowingConfirmSheet = false;
    std::optional<InstalledApp> m_pendingUninstallApp;
    bool m_isWindowDropTargeted = false;
    bool m_hasAppeared = false;

    QToolBar* m_toolBar;
    QAction* m_findLeftovers;
    QAction* m_uninstall;
    QSplitter* m_splitter;
    AppListView* m_appList;
    QStackedWidget* m_detailColumn;
    EmptyStateView* m_placeholder;
    AppDetailView* m_detailPane = nullptr;
    // Made while nothing is selected, so that showing an application need not build its pane.
    AppDetailView* m_sparePane = nullptr;
    WindowDropOverlay* m_dropOverlay;
    QPointer<QDialog> m_confirmDialog;
    UninstallConfirmSheet* m_confirmSheet = nullptr;
    QPointer<QDialog> m_progressDialog;
    UninstallProgressView* m_progressView = nullptr;
    QPointer<QMessageBox> m_alert;
};
