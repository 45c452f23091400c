#pragma once

#include "model/InstalledApp.h"

#include <QHash>
#include <QPixmap>
#include <QStyledItemDelegate>

// Paints one application of the sidebar: icon, name, the caption line (version, size or a spinner,
// leftover count) and the mark of Apple's own applications. Icons are scaled and rounded once per
// application and kept.
class AppRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int rowHeight = 40; // 4 + the 32-point icon + 4

    explicit AppRowDelegate(QObject* parent = nullptr);

    // The caption line's texts in order: "v<version>" when there is a version, the size (none while
    // it is negative: the spinner stands there), the leftover label.
    struct Caption {
        std::optional<QString> version;
        std::optional<QString> size;
        QString leftovers;
    };
    static Caption caption(const InstalledApp& app);
    static QString leftoverLabel(const InstalledApp& app);

    // The spinner's step (0 to 7), advanced by the list while a size is being computed. Each list has
    // its own delegate, so each turns its spinner from its own step.
    void setSpinnerPhase(int phase) { m_spinnerPhase = phase; }
    void advanceSpinner() { m_spinnerPhase = (m_spinnerPhase + 1) % 8; }
    int spinnerPhase() const { return m_spinnerPhase; }
    // Number of icons scaled so far (each application's icon once).
    int scaledIconCount() const { return m_scaledIcons; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QPixmap icon(const InstalledApp& app, qreal devicePixelRatio) const;

    struct ScaledIcon {
        qint64 cacheKey;
        qreal devicePixelRatio;
        QPixmap pixmap;
    };
    mutable QHash<QString, ScaledIcon> m_icons;
    mutable int m_scaledIcons = 0;
    int m_spinnerPhase = 0;
};
