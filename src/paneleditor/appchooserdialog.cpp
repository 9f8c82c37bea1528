/*
 * Lets the user pick an installed application from a filtered list and returns its identifier.
 * pick() fetches the applications, runs the dialog modally and reads the answer through chosen().
 * The list's current item is the shared state: filtering moves it, the Choose button follows it,
 * and the result is taken from it. displayName() separately turns a stored identifier back into a
 * name.
 */
#include "paneleditor/appchooserdialog.h"

#include "platform/service.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

AppChooserDialog::AppChooserDialog(QList<ApplicationRegistry::Application> applications, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Choose an Application"));
    setModal(true);
    resize(420, 520);
    std::sort(applications.begin(), applications.end(), [](const auto& a, const auto& b) {
        return QString::localeAwareCompare(a.displayName, b.displayName) < 0;
    });
    auto* layout = new QVBoxLayout(this);
    m_filter = new QLineEdit(this);
    m_filter->setPlaceholderText(QStringLiteral("Filter"));
    m_filter->setAccessibleName(QStringLiteral("Filter applications"));
    m_filter->setClearButtonEnabled(true);
    layout->addWidget(m_filter);
    m_list = new QListWidget(this);
    m_list->setAccessibleName(QStringLiteral("Applications"));
    for (const auto& app : applications) {
        auto* item = new QListWidgetItem(app.displayName.isEmpty() ? app.identifier : app.displayName, m_list);
        // The label may be a display name, so the identifier travels with the item for filtering
        // and for the result.
        item->setData(Qt::UserRole, app.identifier);
        item->setToolTip(app.identifier);
    }
    layout->addWidget(m_list, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    auto* choose = buttons->addButton(QStringLiteral("Choose"), QDialogButtonBox::AcceptRole);
    // Nothing is current yet; the connection below enables the button once a visible item is.
    choose->setEnabled(false);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_list, &QListWidget::currentItemChanged, choose,
            [choose](QListWidgetItem* current) { choose->setEnabled(current && !current->isHidden()); });
    connect(m_list, &QListWidget::itemActivated, this, [this] { accept(); });
    connect(m_filter, &QLineEdit::textChanged, this, &AppChooserDialog::applyFilter);
    m_filter->setFocus();
}

void AppChooserDialog::applyFilter(const QString& text)
{
    QListWidgetItem* firstShown = nullptr;
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem* item = m_list->item(i);
        // Matches the label or the identifier, so an application can be found by either. An empty
        // filter shows every row.
        const bool shown = text.isEmpty() || item->text().contains(text, Qt::CaseInsensitive)
            || item->data(Qt::UserRole).toString().contains(text, Qt::CaseInsensitive);
        item->setHidden(!shown);
        if (shown && !firstShown)
            firstShown = item;
    }
    // A current item that is still visible is kept. Otherwise the first match takes over, or null
    // when nothing matches, which clears the current item and so disables Choose.
    if (!m_list->currentItem() || m_list->currentItem()->isHidden())
        m_list->setCurrentItem(firstShown);
}

std::optional<QString> AppChooserDialog::chosen() const
{
    const QListWidgetItem* item = m_list->currentItem();
    // Cancelling leaves the current item in place, so the dialog result must be checked as well.
    if (result() != QDialog::Accepted || !item || item->isHidden())
        return std::nullopt;
    const QString id = item->data(Qt::UserRole).toString();
    if (id.isEmpty())
        return std::nullopt;
    return id;
}

std::optional<QString> AppChooserDialog::pick(QWidget* parent)
{
    // Without a registry there is nothing to list, so no dialog opens and the caller gets the same
    // answer as after a cancel.
    if (!platform::isInstalled<ApplicationRegistry>())
        return std::nullopt;
    AppChooserDialog dialog(platform::service<ApplicationRegistry>().visibleApplications(), parent);
    dialog.exec();
    return dialog.chosen();
}

std::optional<QString> AppChooserDialog::displayName(const QString& identifier)
{
    // An empty identifier, an absent registry and an unknown application all give no name, so
    // callers need to handle just one case.
    if (identifier.isEmpty() || !platform::isInstalled<ApplicationRegistry>())
        return std::nullopt;
    const auto app = platform::service<ApplicationRegistry>().application(identifier);
    if (!app)
        return std::nullopt;
    QString name = app->displayName;
    name.remove(QStringLiteral(".app"));
    return name;
}
