#pragma once

#include "model/InstalledApp.h"

#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>

class AppDetailHeader;
class AppInfoBox;
class LibraryAccessCard;
class ScanProgressCard;
class LeftoverSummaryCards;
class LeftoverSection;
class UninstallCard;
class EaseInOutTransition;
class QScrollArea;
class QTimer;
class QVBoxLayout;

// The detail column of the main window: the selected application, its leftovers and the start of its
// uninstall. It is handed plain values and callbacks and reaches nothing else; the presenter keeps one
// pane for every selected application, so the view state below outlives a change of application.
class AppDetailView : public QWidget {
public:
    // Built with designated initializers: several callbacks share a type, so an order would not be checked.
    struct Inputs {
        InstalledApp app;
        bool hasLibraryAccess = false;
        bool isFindingRelatedFiles = false;
        double relatedFilesProgress = 0;
        QString relatedFilesStatusText;
        QString relatedFilesScanAppID; // the application the running scan is for
        std::function<void()> onRequestPermission;
        std::function<void()> onLaunchApplication;
        std::function<void()> onRevealApplication;
        std::function<void()> onScanRelatedFiles;
        std::function<void(const QUuid& id, bool isSelected)> onToggleRelatedFile;
        std::function<void()> onSelectAll;
        std::function<void()> onDodevSelection;
        std::function<void(const QUrl& url)> onRevealFile;
        std::function<void()> onExcludeSuppressedFiles;
        std::function<void()> onOpenLoginItems;
        std::function<void()> onUninstall;
    };

    explicit AppDetailView(Inputs inputs, QWidget* parent = nullptr);
    ~AppDetailView() override;

    // The presenter's rebuild: new inputs, then the change hooks and, for another application, the
    // automatic scan's task anew.
    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return m_inputs; }
    // A reload of the application list dropped the leftovers found of these applications: they count as
    // never scanned. The presenter calls it after handing the pane the reloaded application.
    void forgetScans(const QSet<QString>& appIDs);
    // A scan of this application ran to its end and its record holds what it found. The presenter calls
    // it before it hands the pane the scan's end.
    void markScanned(const QString& appID);

    bool hasTriggeredAutoScan() const { return m_hasTriggeredAutoScan; }
    const QSet<QString>& scannedAppIDs() const { return m_scannedAppIDs; }
    bool isInfoExpanded() const { return m_isInfoExpanded; }
    void setInfoExpanded(bool expanded);
    // Leftovers were found, or a scan of the application ran to its end while the pane was there.
    bool hasScanResults() const;

    // What the pane is made of, for tests and the presenter's tooling.
    AppDetailHeader* header() const { return m_header; }
    AppInfoBox* infoBox() const { return m_infoBox; }
    LibraryAccessCard* libraryAccessCard() const { return m_accessCard; }
    ScanProgressCard* scanProgressCard() const { return m_progressCard; }
    LeftoverSummaryCards* summaryCards() const { return m_summary; }
    LeftoverSection* leftoverSection() const { return m_leftovers; }
    UninstallCard* uninstallCard() const { return m_uninstallCard; }
    QScrollArea* scrollArea() const { return m_scrollArea; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // Without the application, only what a scan's state decides: the header and information stay.
    void render(bool withApp = true);
    // The pane's focusable widgets in the order they stand on screen.
    QList<QWidget*> tabChain() const;
    void placeInfoBox();
    void startAutoScanTask();
    void cancelAutoScanTask();

    Inputs m_inputs;
    bool m_hasTriggeredAutoScan = false;
    QSet<QString> m_scannedAppIDs;
    bool m_isInfoExpanded = false;
    bool m_hasAppeared = false;

    // The automatic scan's pause: the callback it will call when the pause ends or is cut short.
    struct PendingScan;
    std::unique_ptr<PendingScan> m_pendingScan;

    QScrollArea* m_scrollArea = nullptr;
    QVBoxLayout* m_stack = nullptr;
    AppDetailHeader* m_header = nullptr;
    QWidget* m_infoClip = nullptr;
    AppInfoBox* m_infoBox = nullptr;
    EaseInOutTransition* m_infoTransition = nullptr;
    LibraryAccessCard* m_accessCard = nullptr;
    ScanProgressCard* m_progressCard = nullptr;
    LeftoverSummaryCards* m_summary = nullptr;
    LeftoverSection* m_leftovers = nullptr;
    UninstallCard* m_uninstallCard = nullptr;
};
