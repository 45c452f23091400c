/*
 * Builds a settings page: a vertical stack of sections in a scroll area, each added by addSection
 * below the ones before it.
 */
#include "SettingsForm.h"

#include "SettingsSection.h"

#include <QVBoxLayout>

SettingsForm::SettingsForm(QWidget* parent)
    : QScrollArea(parent) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The tab's controls are the stops; the page scrolls to the one Tab reaches.
    setFocusPolicy(Qt::NoFocus);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    m_sections = new QVBoxLayout(content);
    m_sections->setContentsMargins(20, 16, 20, 16);
    m_sections->setSpacing(18);
    m_sections->addStretch();
    setWidget(content);
    viewport()->setAutoFillBackground(false);
}

SettingsSection* SettingsForm::addSection(const QString& title, const QString& symbol) {
    auto* section = new SettingsSection(title, symbol);
    // count() - 1 is the trailing stretch, so each new section lands just above it and the stack
    // stays packed at the top.
    m_sections->insertWidget(m_sections->count() - 1, section);
    return section;
}
