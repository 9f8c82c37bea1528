// Copy, cut and paste in the fake desktop's fields, through the installed pasteboard.

#include "support/fakes/platform/fakedesktop.h"

#include "platform/pasteboard.h"
#include "platform/service.h"

#include <QMetaObject>

// With `cut` the removal goes through replace(), so the caret ends where the selection began. A
// read-only field still fills the pasteboard on a cut and only keeps its text.
void FakeDesktop::copySelection(const FakeElementRef& field, bool cut)
{
    // Password fields never hand their text to the pasteboard.
    if (field->m_options.secure || field->m_selection.length == 0 || !platform::isInstalled<Pasteboard>())
        return;
    const QString selected = field->m_text.mid(field->m_selection.location, field->m_selection.length);
    platform::service<Pasteboard>().writeItems({PasteboardItem::fromText(selected)});
    if (cut && !field->m_options.readOnly)
        field->replace(field->m_selection, QString());
}

void FakeDesktop::paste(const FakeElementRef& field)
{
    if (field->m_options.readOnly || field->m_options.ignoresPaste || !platform::isInstalled<Pasteboard>())
        return;
    QString text = platform::service<Pasteboard>().string().value_or(QString());
    if (!field->m_options.multiLine)
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Without this return an empty pasteboard would reach replace() and delete the selection.
    if (text.isEmpty())
        return;
    // The text is fixed now but goes in on a later turn of the event loop, over whatever is
    // selected by then. The weak pointer lets the field be destroyed in between.
    if (field->m_options.pastesOnNextTurn) {
        QMetaObject::invokeMethod(
            this, [weak = std::weak_ptr<FakeElement>(field), text] {
                if (const auto later = weak.lock())
                    later->replace(later->m_selection, text);
            }, Qt::QueuedConnection);
        return;
    }
    field->replace(field->m_selection, text);
}
