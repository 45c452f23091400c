#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class AppUninstallerViewModel;
class PermissionViewModel;
class QLabel;
class QPushButton;
class QSystemTrayIcon;

// The status panel of the menu-bar extra: the product name, the Library access line, how many
// applications the sidebar lists, the selected application with its size, and "Open", "Scan",
// "Grant Library Access" (bookmark mode without access only) and "Quit". Exactly 280 points wide.
class MenuBarStatusView : public QWidget {
    Q_OBJECT

public:
    struct AccessLine {
        QString title;
        QString symbol;
        bool granted; // green when granted, orange otherwise
    };

    MenuBarStatusView(AppUninstallerViewModel& appViewModel, PermissionViewModel& permissionViewModel,
                      QWidget* parent = nullptr);

    static AccessLine accessLine(bool bookmarkMode, bool hasLibraryAccess);

    // Brings the application's windows to the front, the main window also when it was closed; creates none.
    static void activateApplication(const QWidget* except = nullptr);

private:
    void refresh();

    AppUninstallerViewModel& m_appViewModel;
    PermissionViewModel& m_permissionViewModel;
    QLabel* m_accessSymbol;
    QLabel* m_accessTitle;
    QLabel* m_count;
    QWidget* m_selection;
    QLabel* m_selectedName;
    QLabel* m_selectedSize;
    QPushButton* m_grant;
};
