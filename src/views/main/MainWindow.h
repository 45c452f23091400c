#pragma once

#include "state/AppCommands.h"

#include <QMainWindow>

class AppDelegate;
class QMessageBox;
class Brivane_DodevApp;
class RootContainerView;

// The main window scene: the root view on the application's shared objects, and the menus. Closing it
// only hides it; the process, its status item and the shared objects go on, and showing it again shows
// the same objects.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    MainWindow(Brivane_DodevApp& graph, AppDelegate& delegate, AppCommands& commands,
               std::function<void()> showSettings, QWidget* parent = nullptr);
    ~MainWindow() override;

    RootContainerView* root() const { return m_root; }
    bool isSidebarVisible() const;
    void setSidebarVisible(bool visible);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void prepareFirstFrame();
    // Shown without waiting; closing it deletes it.
    QMessageBox* showAbout();
    void updateWorkingWindowActive();

    Brivane_DodevApp& m_graph;
    AppDelegate& m_delegate;
    AppCommands& m_commands;
    RootContainerView* m_root;
};
