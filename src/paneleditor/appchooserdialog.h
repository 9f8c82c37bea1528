#pragma once

#include "platform/applicationregistry.h"

#include <QDialog>

#include <optional>

class QLineEdit;
class QListWidget;

// The application chooser of the inspector: the desktop's visible applications sorted by
// display name, narrowed by a filter field; Choose (or a double click) takes the highlighted
// one. Modal over its parent.
class AppChooserDialog : public QDialog
{
    Q_OBJECT
public:
    AppChooserDialog(QList<ApplicationRegistry::Application> applications, QWidget* parent = nullptr);

    // Runs the chooser over the installed registry; the chosen application's identifier, none
    // on cancel or without a registry.
    [[nodiscard]] static std::optional<QString> pick(QWidget* parent);

    [[nodiscard]] std::optional<QString> chosen() const;
    [[nodiscard]] QLineEdit* filterField() const { return m_filter; }
    [[nodiscard]] QListWidget* list() const { return m_list; }

    // An application's name as the inspector shows it: the registry's display name with every
    // ".app" taken out; none for an empty or unknown identifier.
    [[nodiscard]] static std::optional<QString> displayName(const QString& identifier);

private:
    void applyFilter(const QString& text);

    QLineEdit* m_filter = nullptr;
    QListWidget* m_list = nullptr;
};
