/*
 * A small value type with one of three cases. The constructor is private, so values come only from
 * the static factories, and each factory fills just the field its case reads, URL or message,
 * leaving the other empty.
 */
#pragma once

#include <QString>
#include <QUrl>

// The errors the main window reports in its alert.
class AppError {
public:
    // id() and errorDescription() switch over these cases, so a new case needs a branch in each.
    enum class Case { invalidApplication, generic, libraryPermissionRequired };

    static AppError invalidApplication(const QUrl& url) {
        return AppError(Case::invalidApplication, url, {});
    }
    static AppError generic(const QString& message) { return AppError(Case::generic, {}, message); }
    static AppError libraryPermissionRequired() { return AppError(Case::libraryPermissionRequired, {}, {}); }

    Case kind() const { return m_case; }
    QUrl url() const { return m_url; }
    QString message() const { return m_message; }

    QString id() const;
    QString errorDescription() const;

private:
    // Keeps the case and its payload consistent, since only the factories above call it.
    AppError(Case kind, QUrl url, QString message)
        : m_case(kind)
        , m_url(std::move(url))
        , m_message(std::move(message)) {}

    Case m_case;
    QUrl m_url;
    QString m_message;
};
