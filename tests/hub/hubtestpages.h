#pragma once

#include "hub/hubpages.h"

#include <QList>
#include <QStringList>
#include <QWidget>

// Pages that record what the shell built them with. The settings page follows the pending
// category the way the settings shell does: it shows a pending category that names one when
// built and whenever it changes, then clears it; anything else stays pending.
struct BuiltPage
{
    HubDestination destination;
    std::optional<QString> tab;
    std::optional<QString> pendingCategory;
};

class TestSettingsPage : public QWidget
{
public:
    explicit TestSettingsPage(HubPendingValue& pending) : m_pending(pending)
    {
        category = isCategory(pending.value()) ? *pending.value() : QStringLiteral("keyboard");
        consume();
        QObject::connect(&pending, &HubPendingValue::changed, this, [this] { consume(); });
    }

    static bool isCategory(const std::optional<QString>& value)
    {
        static const QStringList categories{QStringLiteral("account"),       QStringLiteral("appearance"),
                                            QStringLiteral("dictation"),     QStringLiteral("keyboard"),
                                            QStringLiteral("accessibility"), QStringLiteral("privacy"),
                                            QStringLiteral("diagnostics")};
        return value && categories.contains(*value);
    }

    QString category;

private:
    void consume()
    {
        if (!isCategory(m_pending.value()))
            return;
        category = *m_pending.take();
    }

    HubPendingValue& m_pending;
};

inline HubPageTable recordingPages(QList<BuiltPage>& built)
{
    HubPageTable table = HubPageTable::standard();
    for (HubDestination d : {HubDestination::history, HubDestination::vocabulary, HubDestination::inserts,
                             HubDestination::customKeys, HubDestination::vibe, HubDestination::settings}) {
        table.set(d, [&built, d](const HubPageContext& context) -> QWidget* {
            built.append({d, context.initialTab, context.pendingSettingsCategory.value()});
            if (d == HubDestination::settings)
                return new TestSettingsPage(context.pendingSettingsCategory);
            return new QWidget;
        });
    }
    return table;
}
