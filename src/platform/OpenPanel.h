#pragma once

#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <optional>

// What the open panel is asked to show.
struct OpenPanelRequest {
    QUrl startingFolder;
    QString message;
    QString prompt; // the panel's title and the text of its accept button
};

// The desktop's panel for choosing one folder. This layer draws no widgets: the application installs the
// panel it shows at launch, and tests install their own. Main thread.
class OpenPanel {
public:
    // Answers the panel: the chosen folder, or none when the user cancelled or chose nothing.
    using Presenter = std::function<QCoro::Task<std::optional<QUrl>>(const OpenPanelRequest& request)>;

    // Suspends until the installed panel has been answered; with none installed, answers none at once.
    static QCoro::Task<std::optional<QUrl>> run(OpenPanelRequest request);
    static void setPresenter(Presenter presenter);
};
