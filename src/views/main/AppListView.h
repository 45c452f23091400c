#pragma once

#include "model/InstalledApp.h"
#include "model/SortOrder.h"
#include "views/widgets/Binding.h"

#include <QCoroTask>
#include <QListView>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class AppListModel;
class AppRowDelegate;
class AppUninstallerViewModel;
class ElidedLabel;
class EmptyStateView;
class QComboBox;
class QLabel;
class QLineEdit;
class QMimeData;
class QProgressBar;
class QTimer;

// The sidebar column: search field and rescan button, the application count with the sort menu, the
// scan progress while scanning, the filtered count while searching; under it the applications, one
// painted row each, with single selection, an empty state with "Rescan", a refresh action (F5) and a
// drop target for an application bundle. It shows its inputs and starts its callbacks, nothing more.
class AppListView : public QWidget {
    Q_OBJECT

public:
    struct Inputs {
        SharedApps apps; // in display order, already filtered and sorted
        qint64 visibleAppCount = 0;
        qint64 totalAppCount = 0;
        Binding<std::optional<QString>> selectedAppID;
        Binding<QString> searchText;
        Binding<SortOrder> sortOrder;
        bool isScanning = false;
        double scanProgress = 0;
        QString scanStatusText;
        std::function<QCoro::Task<>()> onRefresh;
        std::function<QCoro::Task<>(QUrl)> onDropApplication;
    };

    explicit AppListView(Inputs inputs, QWidget* parent = nullptr);
    ~AppListView() override;

    // Re-renders from new inputs (the presenter calls it whenever its state changes).
    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return m_inputs; }

    // The inputs a presenter makes from the view model, with the selection binding it owns.
    static Inputs inputsFrom(AppUninstallerViewModel& model, Binding<std::optional<QString>> selectedAppID);
    // Keeps the view's inputs following the view model until either goes.
    static void follow(AppListView* view, AppUninstallerViewModel& model,
                       Binding<std::optional<QString>> selectedAppID);

    // The file URL a drop hands on: the first local-file URL of a "text/uri-list" payload, else none.
    static std::optional<QUrl> firstFileURL(const QMimeData* data);

    QListView* list() const;
    AppListModel* listModel() const { return m_model; }
    AppRowDelegate* rowDelegate() const { return m_delegate; }
    bool isDropTargeted() const { return m_isDropTargeted; }

    QString totalCountText() const;
    QString filteredCountText() const;

private:
    friend class AppListWidget;
    void render();
    void startRefresh();
    QCoro::Task<> runRefreshAction();
    void setDropTargeted(bool value);
    // Drag and drop over the list or its empty state: accepts a payload with a file URL only.
    void dragEvent(QEvent* event);
    void placeEmptyState();
    bool eventFilter(QObject* watched, QEvent* event) override;
    void handleDrop(const QUrl& url);
    void applyFieldColours();

    Inputs m_inputs;
    AppListModel* m_model;
    AppRowDelegate* m_delegate;
    QLineEdit* m_searchField;
    QWidget* m_searchBox;
    QWidget* m_rescanButton;
    ElidedLabel* m_totalCount;
    QComboBox* m_sortPicker;
    QWidget* m_progressRow;
    QProgressBar* m_progressBar;
    ElidedLabel* m_statusText;
    QWidget* m_filteredRow;
    ElidedLabel* m_filteredCount;
    QListView* m_list;
    EmptyStateView* m_emptyState;
    EmptyStateView* m_noMatches = nullptr;
    QTimer* m_spinnerTimer;
    bool m_isDropTargeted = false;
    bool m_refreshing = false;
    bool m_rendering = false;
};
