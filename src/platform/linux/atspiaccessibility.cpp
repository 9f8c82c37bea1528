#include "platform/linux/atspiaccessibility.h"

#include "platform/log.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QSet>

#include <unistd.h>

// GLib and AT-SPI stay inside this file: their headers clash with Qt's in places.
#include <atspi/atspi.h>
#include <dbus/dbus.h>

namespace {

const Log atspiLog(u"accessibility");

constexpr int searchBudget = 4000;   // elements visited when looking for the focus
constexpr int searchDepth = 40;

bool takeError(GError** error)
{
    if (!*error)
        return false;
    g_clear_error(error);
    return true;
}

// AT-SPI counts text offsets in code points; the rest of the system counts UTF-16 units.
qint64 utf16Offset(const QString& text, qint64 codePoints)
{
    qint64 unit = 0;
    for (qint64 n = 0; n < codePoints && unit < text.size(); ++n)
        unit += (text.at(unit).isHighSurrogate() && unit + 1 < text.size() && text.at(unit + 1).isLowSurrogate()) ? 2 : 1;
    return unit;
}

qint64 codePointOffset(const QString& text, qint64 units)
{
    qint64 n = 0;
    for (qint64 unit = 0; unit < units && unit < text.size(); ++n)
        unit += (text.at(unit).isHighSurrogate() && unit + 1 < text.size() && text.at(unit + 1).isLowSurrogate()) ? 2 : 1;
    return n;
}

bool hasState(AtspiAccessible* accessible, AtspiStateType state)
{
    AtspiStateSet* set = atspi_accessible_get_state_set(accessible);
    if (!set)
        return false;
    const bool has = atspi_state_set_contains(set, state);
    g_object_unref(set);
    return has;
}

std::optional<qint32> processOf(AtspiAccessible* accessible)
{
    GError* error = nullptr;
    const guint pid = atspi_accessible_get_process_id(accessible, &error);
    if (takeError(&error) || pid == 0)
        return std::nullopt;
    return qint32(pid);
}

// The focused element under `node` (a new reference), searching only what is on screen.
AtspiAccessible* findFocused(AtspiAccessible* node, int depth, int& budget)
{
    if (--budget < 0 || depth > searchDepth)
        return nullptr;
    AtspiStateSet* set = atspi_accessible_get_state_set(node);
    const bool focused = set && atspi_state_set_contains(set, ATSPI_STATE_FOCUSED);
    const bool showing = set && atspi_state_set_contains(set, ATSPI_STATE_SHOWING);
    if (set)
        g_object_unref(set);
    if (focused)
        return static_cast<AtspiAccessible*>(g_object_ref(node));
    if (depth > 1 && !showing)
        return nullptr;
    GError* error = nullptr;
    const gint count = atspi_accessible_get_child_count(node, &error);
    if (takeError(&error))
        return nullptr;
    for (gint i = 0; i < count && budget > 0; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, &error);
        if (takeError(&error) || !child)
            continue;
        AtspiAccessible* found = findFocused(child, depth + 1, budget);
        g_object_unref(child);
        if (found)
            return found;
    }
    return nullptr;
}

class AtspiObserver;

} // namespace

struct AtspiAccessibility::Private
{
    bool initialized = false;
    bool initFailed = false;
    AtspiAccessible* lastFocused = nullptr;
    AtspiEventListener* listener = nullptr;
    QList<QPointer<AXObserver>> observers;
    DBusConnection* session = nullptr;

    ~Private()
    {
        if (listener) {
            atspi_event_listener_deregister(listener, "object:state-changed:focused", nullptr);
            atspi_event_listener_deregister(listener, "object:text-caret-moved", nullptr);
            atspi_event_listener_deregister(listener, "object:text-selection-changed", nullptr);
            g_object_unref(listener);
        }
        if (lastFocused)
            g_object_unref(lastFocused);
        if (session) {
            dbus_connection_close(session);
            dbus_connection_unref(session);
        }
    }

    bool ensureInit();
    static void onEvent(AtspiEvent* event, void* self);
    AXElementRef wrap(AtspiAccessible* owned);
    AXElementRef focusedIn(AtspiAccessible* application);

    DBusConnection* sessionBus();
    std::optional<bool> readIsEnabled();
    bool writeIsEnabled(bool enabled);

    std::weak_ptr<Private> self;
};

namespace {

class AtspiObserver : public AXObserver
{
public:
    explicit AtspiObserver(qint32 processID) : m_processID(processID) {}

    qint32 addNotification(const AXElementRef& element, QStringView name) override;
    qint32 removeNotification(const AXElementRef& element, QStringView name) override;

    qint32 m_processID;
    QSet<std::pair<AtspiAccessible*, QString>> m_registrations;
};

class AtspiElement : public AXElement
{
public:
    AtspiElement(std::weak_ptr<AtspiAccessibility::Private> d, AtspiAccessible* owned)
        : m_d(std::move(d)), m_accessible(owned)
    {
    }
    ~AtspiElement() override { g_object_unref(m_accessible); }

    AtspiAccessible* accessible() const { return m_accessible; }

    // AT-SPI counts offsets in code points, but Qt's bridge passes its own UTF-16 positions
    // through unchanged; the toolkit decides which conversion applies.
    bool countsUtf16() const
    {
        if (!m_countsUtf16) {
            GError* error = nullptr;
            gchar* toolkit = nullptr;
            if (AtspiAccessible* application = atspi_accessible_get_application(m_accessible, &error)) {
                toolkit = atspi_accessible_get_toolkit_name(application, &error);
                g_object_unref(application);
            }
            m_countsUtf16 = !takeError(&error) && toolkit && qstrcmp(toolkit, "Qt") == 0;
            g_free(toolkit);
        }
        return *m_countsUtf16;
    }
    qint64 toUnits(const QString& text, qint64 offset) const
    {
        return countsUtf16() ? std::clamp<qint64>(offset, 0, text.size()) : utf16Offset(text, offset);
    }
    qint64 toOffset(const QString& text, qint64 units) const
    {
        return countsUtf16() ? std::clamp<qint64>(units, 0, text.size()) : codePointOffset(text, units);
    }

    std::optional<qint32> processID() const override { return processOf(m_accessible); }

    AtspiRole atspiRole() const
    {
        GError* error = nullptr;
        const AtspiRole role = atspi_accessible_get_role(m_accessible, &error);
        return takeError(&error) ? ATSPI_ROLE_INVALID : role;
    }

    QString role() const override
    {
        switch (atspiRole()) {
        case ATSPI_ROLE_APPLICATION: return QStringLiteral("AXApplication");
        case ATSPI_ROLE_FRAME: case ATSPI_ROLE_WINDOW: case ATSPI_ROLE_DIALOG: return QStringLiteral("AXWindow");
        case ATSPI_ROLE_ENTRY: case ATSPI_ROLE_PASSWORD_TEXT: return QStringLiteral("AXTextField");
        case ATSPI_ROLE_TEXT: case ATSPI_ROLE_PARAGRAPH: case ATSPI_ROLE_DOCUMENT_TEXT: return QStringLiteral("AXTextArea");
        case ATSPI_ROLE_SCROLL_PANE: return QStringLiteral("AXScrollArea");
        case ATSPI_ROLE_SCROLL_BAR: return QStringLiteral("AXScrollBar");
        default: return QStringLiteral("AXGroup");
        }
    }

    bool isPassword() const { return atspiRole() == ATSPI_ROLE_PASSWORD_TEXT; }

    std::optional<QString> subrole() const override
    {
        if (isPassword())
            return AXNames::secureTextFieldSubrole.toString();
        return std::nullopt;
    }

    std::optional<QString> title() const override
    {
        GError* error = nullptr;
        gchar* name = atspi_accessible_get_name(m_accessible, &error);
        if (takeError(&error) || !name)
            return std::nullopt;
        const QString title = QString::fromUtf8(name);
        g_free(name);
        return title;
    }

    // A web page's aria-label reaches AT-SPI as the accessible name (aria-description as the
    // description), so the label is the name, else the description.
    std::optional<QString> description() const override
    {
        if (auto name = title(); name && !name->isEmpty())
            return name;
        GError* error = nullptr;
        gchar* description = atspi_accessible_get_description(m_accessible, &error);
        if (takeError(&error) || !description)
            return std::nullopt;
        const QString text = QString::fromUtf8(description);
        g_free(description);
        if (text.isEmpty())
            return std::nullopt;
        return text;
    }

    // The whole text in UTF-16, or its first `codePoints` characters; never the text of a
    // password field.
    std::optional<QString> fullText(std::optional<qint64> codePoints = std::nullopt) const
    {
        if (isPassword())
            return std::nullopt;
        AtspiText* text = atspi_accessible_get_text_iface(m_accessible);
        if (!text)
            return std::nullopt;
        GError* error = nullptr;
        const gint count = atspi_text_get_character_count(text, &error);
        std::optional<QString> result;
        if (!takeError(&error)) {
            const gint end = codePoints ? gint(std::clamp<qint64>(*codePoints, 0, count)) : count;
            gchar* utf8 = atspi_text_get_text(text, 0, end, &error);
            if (!takeError(&error) && utf8)
                result = QString::fromUtf8(utf8);
            g_free(utf8);
        }
        g_object_unref(text);
        return result;
    }

    // The selection, or the caret, in code points.
    std::optional<std::pair<qint64, qint64>> selectionInCodePoints() const
    {
        AtspiText* text = atspi_accessible_get_text_iface(m_accessible);
        if (!text)
            return std::nullopt;
        GError* error = nullptr;
        std::optional<std::pair<qint64, qint64>> result;
        const gint selections = atspi_text_get_n_selections(text, &error);
        if (!takeError(&error) && selections > 0) {
            AtspiRange* range = atspi_text_get_selection(text, 0, &error);
            if (!takeError(&error) && range && range->end_offset != range->start_offset)
                result = std::pair<qint64, qint64>{std::min(range->start_offset, range->end_offset),
                                                   std::max(range->start_offset, range->end_offset)};
            g_free(range);
        }
        if (!result) {
            const gint caret = atspi_text_get_caret_offset(text, &error);
            if (!takeError(&error))
                result = std::pair<qint64, qint64>{caret, caret};
        }
        g_object_unref(text);
        return result;
    }

    std::optional<QString> value() const override { return fullText(); }

    std::optional<TextRange> selectedTextRange() const override
    {
        const auto selection = selectionInCodePoints();
        if (!selection)
            return std::nullopt;
        if (selection->first < 0)
            return TextRange{-1, 0};
        // Offsets are converted over the text before them only, not the whole document.
        const auto text = fullText(selection->second);
        if (!text)   // a password field: its offsets as they are
            return TextRange{selection->first, selection->second - selection->first};
        const qint64 start = toUnits(*text, selection->first);
        return TextRange{start, toUnits(*text, selection->second) - start};
    }

    std::optional<qint64> numberOfCharacters() const override
    {
        if (const auto text = fullText())
            return text->size();
        return std::nullopt;
    }

    std::optional<QString> selectedText() const override
    {
        const auto text = fullText();
        const auto range = selectedTextRange();
        if (!text || !range)
            return std::nullopt;
        return text->mid(std::max<qint64>(range->location, 0), range->length);
    }

    std::optional<QString> stringForRange(TextRange range) const override
    {
        // A code point takes at least one UTF-16 unit: this many code points cover the range.
        const auto text = fullText(range.location + std::max<qint64>(range.length, 0));
        if (!text || range.location < 0 || range.length < 0 || range.location > text->size())
            return std::nullopt;
        return text->mid(range.location, range.length);
    }

    std::optional<AttributedText> attributedStringForRange(TextRange range) const override
    {
        const auto text = fullText();
        const auto plain = stringForRange(range);
        if (!text || !plain)
            return std::nullopt;
        AttributedText result{*plain, {}};
        AtspiText* iface = atspi_accessible_get_text_iface(m_accessible);
        if (!iface)
            return result;
        GError* error = nullptr;
        gint start = 0;
        gint end = 0;
        GHashTable* attributes = atspi_text_get_attribute_run(iface, gint(toOffset(*text, range.location)),
                                                              FALSE, &start, &end, &error);
        if (!takeError(&error) && attributes) {
            GHashTableIter it;
            gpointer key = nullptr;
            gpointer value = nullptr;
            g_hash_table_iter_init(&it, attributes);
            while (g_hash_table_iter_next(&it, &key, &value))
                result.attributes.insert(QString::fromUtf8(static_cast<const char*>(key)),
                                         QString::fromUtf8(static_cast<const char*>(value)));
        }
        if (attributes)
            g_hash_table_unref(attributes);
        g_object_unref(iface);
        return result;
    }

    // Web engines (Chromium, Firefox) hand an element's HTML class attribute on as the object
    // attribute "class", separated by spaces.
    std::optional<QStringList> domClassList() const override
    {
        GError* error = nullptr;
        GHashTable* attributes = atspi_accessible_get_attributes(m_accessible, &error);
        std::optional<QStringList> result;
        if (!takeError(&error) && attributes) {
            if (const auto* value = static_cast<const char*>(g_hash_table_lookup(attributes, "class")))
                result = QString::fromUtf8(value).simplified().split(u' ', Qt::SkipEmptyParts);
        }
        if (attributes)
            g_hash_table_unref(attributes);
        return result;
    }

    AXElementRef parent() const override
    {
        GError* error = nullptr;
        AtspiAccessible* parent = atspi_accessible_get_parent(m_accessible, &error);
        if (takeError(&error) || !parent)
            return nullptr;
        if (atspi_accessible_get_role(parent, nullptr) == ATSPI_ROLE_DESKTOP_FRAME) {
            g_object_unref(parent);
            return nullptr;
        }
        return std::make_shared<AtspiElement>(m_d, parent);
    }

    AXElementRef focusedUIElement() const override
    {
        const auto d = m_d.lock();
        if (!d || atspiRole() != ATSPI_ROLE_APPLICATION)
            return nullptr;
        return d->focusedIn(m_accessible);
    }

    AXElementRef focusedWindow() const override
    {
        if (atspiRole() != ATSPI_ROLE_APPLICATION)
            return nullptr;
        GError* error = nullptr;
        const gint count = atspi_accessible_get_child_count(m_accessible, &error);
        if (takeError(&error))
            return nullptr;
        for (gint i = 0; i < count; ++i) {
            AtspiAccessible* child = atspi_accessible_get_child_at_index(m_accessible, i, &error);
            if (takeError(&error) || !child)
                continue;
            if (hasState(child, ATSPI_STATE_ACTIVE))
                return std::make_shared<AtspiElement>(m_d, child);
            g_object_unref(child);
        }
        return nullptr;
    }

    std::optional<bool> manualAccessibility(qint32* error) const override
    {
        // A switch of web views on another platform; AT-SPI trees are always built.
        if (error)
            *error = AXError::attributeUnsupported;
        return std::nullopt;
    }
    qint32 setManualAccessibility(bool) override { return AXError::attributeUnsupported; }

    qint32 setValue(const QString& text) override
    {
        AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(m_accessible);
        if (!editable)
            return AXError::attributeUnsupported;
        GError* error = nullptr;
        const gboolean done = atspi_editable_text_set_text_contents(editable, text.toUtf8().constData(), &error);
        g_object_unref(editable);
        return takeError(&error) || !done ? AXError::cannotComplete : AXError::success;
    }

    qint32 setSelectedTextRange(TextRange range) override
    {
        const auto text = fullText();
        AtspiText* iface = atspi_accessible_get_text_iface(m_accessible);
        if (!text || !iface) {
            if (iface)
                g_object_unref(iface);
            return AXError::attributeUnsupported;
        }
        const gint start = gint(toOffset(*text, std::max<qint64>(range.location, 0)));
        const gint end = gint(toOffset(*text, std::max<qint64>(range.location, 0) + std::max<qint64>(range.length, 0)));
        GError* error = nullptr;
        bool done = false;
        const gint selections = atspi_text_get_n_selections(iface, &error);
        takeError(&error);
        if (end > start) {
            done = selections > 0 ? atspi_text_set_selection(iface, 0, start, end, &error)
                                  : atspi_text_add_selection(iface, start, end, &error);
        } else {
            for (gint i = selections - 1; i >= 0; --i)
                atspi_text_remove_selection(iface, i, nullptr);
            done = atspi_text_set_caret_offset(iface, start, &error);
        }
        done = !takeError(&error) && done;
        g_object_unref(iface);
        return done ? AXError::success : AXError::cannotComplete;
    }

    qint32 setSelectedText(const QString& replacement) override
    {
        const auto selection = selectionInCodePoints();
        AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(m_accessible);
        if (!selection || !editable) {
            if (editable)
                g_object_unref(editable);
            return AXError::attributeUnsupported;
        }
        GError* error = nullptr;
        bool done = true;
        const auto [start, end] = *selection;
        if (end > start)
            done = atspi_editable_text_delete_text(editable, gint(start), gint(end), &error) && !takeError(&error);
        const QByteArray utf8 = replacement.toUtf8();
        // The length counts bytes for GTK and the web engines, but Qt's bridge resizes the
        // text to it in UTF-16 units, so a longer length appends garbage to non-ASCII text.
        const gint length = countsUtf16() ? gint(replacement.size()) : gint(utf8.size());
        if (done)
            done = atspi_editable_text_insert_text(editable, gint(start), utf8.constData(), length, &error)
                   && !takeError(&error);
        g_object_unref(editable);
        if (!done)
            return AXError::cannotComplete;
        // Leave the caret after the inserted text, as typing would.
        if (AtspiText* iface = atspi_accessible_get_text_iface(m_accessible)) {
            const qint64 inserted = countsUtf16() ? replacement.size() : replacement.toUcs4().size();
            atspi_text_set_caret_offset(iface, gint(start + inserted), nullptr);
            g_object_unref(iface);
        }
        return AXError::success;
    }

    bool isSameElement(const AXElement& other) const override
    {
        const auto* element = dynamic_cast<const AtspiElement*>(&other);
        return element && element->m_accessible == m_accessible;
    }

    // Scrolling reads run on the main thread while a key is being pressed: each answers within
    // the shorter scrolling bound.
    struct ScrollCallBound
    {
        ScrollCallBound() { atspi_set_timeout(gint(AtspiAccessibility::scrollCallTimeout.count()), gint(AtspiAccessibility::startupTimeout.count())); }
        ~ScrollCallBound() { atspi_set_timeout(gint(AtspiAccessibility::callTimeout.count()), gint(AtspiAccessibility::startupTimeout.count())); }
        ScrollCallBound(const ScrollCallBound&) = delete;
        ScrollCallBound& operator=(const ScrollCallBound&) = delete;
    };

    std::optional<QList<AXElementRef>> childElements() const override
    {
        ScrollCallBound bound;
        GError* error = nullptr;
        const gint count = atspi_accessible_get_child_count(m_accessible, &error);
        if (takeError(&error) || count < 0)
            return std::nullopt;
        QList<AXElementRef> list;
        for (gint i = 0; i < count; ++i) {
            AtspiAccessible* child = atspi_accessible_get_child_at_index(m_accessible, i, &error);
            if (takeError(&error) || !child)
                continue;
            list.append(std::make_shared<AtspiElement>(m_d, child));
        }
        return list;
    }

    std::optional<QRect> extents() const
    {
        ScrollCallBound bound;
        AtspiComponent* component = atspi_accessible_get_component_iface(m_accessible);
        if (!component)
            return std::nullopt;
        GError* error = nullptr;
        AtspiRect* rect = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, &error);
        g_object_unref(component);
        std::optional<QRect> result;
        if (!takeError(&error) && rect)
            result = QRect(rect->x, rect->y, rect->width, rect->height);
        g_free(rect);
        return result;
    }
    std::optional<QPointF> position() const override
    {
        const auto rect = extents();
        return rect ? std::optional(QPointF(rect->topLeft())) : std::nullopt;
    }
    std::optional<QSizeF> size() const override
    {
        const auto rect = extents();
        return rect ? std::optional(QSizeF(rect->size())) : std::nullopt;
    }

    // A scroll pane's bars are its children of the scroll-bar role, told apart by orientation.
    AXElementRef scrollBar(AtspiStateType orientation) const
    {
        if (atspiRole() != ATSPI_ROLE_SCROLL_PANE)
            return nullptr;
        ScrollCallBound bound;
        GError* error = nullptr;
        const gint count = atspi_accessible_get_child_count(m_accessible, &error);
        if (takeError(&error))
            return nullptr;
        for (gint i = 0; i < count; ++i) {
            AtspiAccessible* child = atspi_accessible_get_child_at_index(m_accessible, i, &error);
            if (takeError(&error) || !child)
                continue;
            if (atspi_accessible_get_role(child, nullptr) == ATSPI_ROLE_SCROLL_BAR && hasState(child, orientation))
                return std::make_shared<AtspiElement>(m_d, child);
            g_object_unref(child);
        }
        return nullptr;
    }
    AXElementRef verticalScrollBar() const override { return scrollBar(ATSPI_STATE_VERTICAL); }
    AXElementRef horizontalScrollBar() const override { return scrollBar(ATSPI_STATE_HORIZONTAL); }

    struct ValueRange
    {
        double current = 0;
        double minimum = 0;
        double maximum = 0;
    };
    std::optional<ValueRange> valueRange() const
    {
        ScrollCallBound bound;
        AtspiValue* value = atspi_accessible_get_value_iface(m_accessible);
        if (!value)
            return std::nullopt;
        GError* error = nullptr;
        ValueRange range;
        range.current = atspi_value_get_current_value(value, &error);
        bool failed = takeError(&error);
        range.minimum = atspi_value_get_minimum_value(value, &error);
        failed |= takeError(&error);
        range.maximum = atspi_value_get_maximum_value(value, &error);
        failed |= takeError(&error);
        g_object_unref(value);
        if (failed)
            return std::nullopt;
        return range;
    }
    // AT-SPI values run over their own range; ours over 0 ... 1.
    std::optional<double> numberValue() const override
    {
        const auto range = valueRange();
        if (!range)
            return std::nullopt;
        if (range->maximum <= range->minimum)
            return 0.0;
        return std::clamp((range->current - range->minimum) / (range->maximum - range->minimum), 0.0, 1.0);
    }
    std::optional<bool> isValueSettable() const override
    {
        const auto range = valueRange();
        if (!range)
            return std::nullopt;
        return range->maximum > range->minimum && hasState(m_accessible, ATSPI_STATE_ENABLED);
    }
    qint32 setNumberValue(double fraction) override
    {
        const auto range = valueRange();
        if (!range || range->maximum <= range->minimum)
            return AXError::attributeUnsupported;
        ScrollCallBound bound;
        AtspiValue* value = atspi_accessible_get_value_iface(m_accessible);
        if (!value)
            return AXError::attributeUnsupported;
        GError* error = nullptr;
        const double target = range->minimum + std::clamp(fraction, 0.0, 1.0) * (range->maximum - range->minimum);
        const gboolean done = atspi_value_set_current_value(value, target, &error);
        g_object_unref(value);
        return takeError(&error) || !done ? AXError::cannotComplete : AXError::success;
    }

private:
    std::weak_ptr<AtspiAccessibility::Private> m_d;
    AtspiAccessible* m_accessible;
    mutable std::optional<bool> m_countsUtf16;
};

qint32 AtspiObserver::addNotification(const AXElementRef& element, QStringView name)
{
    const auto* atspi = dynamic_cast<const AtspiElement*>(element.get());
    if (!atspi)
        return AXError::illegalArgument;
    m_registrations.insert({atspi->accessible(), name.toString()});
    return AXError::success;
}

qint32 AtspiObserver::removeNotification(const AXElementRef& element, QStringView name)
{
    const auto* atspi = dynamic_cast<const AtspiElement*>(element.get());
    if (!atspi || !m_registrations.remove({atspi->accessible(), name.toString()}))
        return AXError::failure;
    return AXError::success;
}

} // namespace

// --- Private -----------------------------------------------------------------------------------

bool AtspiAccessibility::Private::ensureInit()
{
    if (initialized || initFailed)
        return initialized;
    const int status = atspi_init();
    if (status > 1) {
        initFailed = true;
        atspiLog.error(u"AT-SPI unavailable (%1)", {pub(status)});
        return false;
    }
    initialized = true;
    atspi_set_timeout(gint(callTimeout.count()), gint(startupTimeout.count()));
    listener = atspi_event_listener_new(&Private::onEvent, this, nullptr);
    for (const char* event : {"object:state-changed:focused", "object:text-caret-moved", "object:text-selection-changed"})
        atspi_event_listener_register(listener, event, nullptr);
    return true;
}

void AtspiAccessibility::Private::onEvent(AtspiEvent* event, void* user)
{
    auto* d = static_cast<Private*>(user);
    const QByteArray type(event->type);
    AtspiAccessible* source = event->source;
    if (source && type.startsWith("object:state-changed:focused") && event->detail1 == 1) {
        if (d->lastFocused)
            g_object_unref(d->lastFocused);
        d->lastFocused = static_cast<AtspiAccessible*>(g_object_ref(source));
        const auto pid = processOf(source);
        for (const auto& observer : d->observers) {
            auto* o = static_cast<AtspiObserver*>(observer.data());
            if (!o || !pid || o->m_processID != *pid)
                continue;
            for (const auto& [element, name] : std::as_const(o->m_registrations))
                if (name == AXNames::focusedUIElementChanged) {
                    Q_EMIT o->notificationPosted(name);
                    break;
                }
        }
    } else if (source && (type.startsWith("object:text-caret-moved") || type.startsWith("object:text-selection-changed"))) {
        const std::pair<AtspiAccessible*, QString> key{source, AXNames::selectedTextChanged.toString()};
        for (const auto& observer : d->observers)
            if (auto* o = static_cast<AtspiObserver*>(observer.data()); o && o->m_registrations.contains(key))
                Q_EMIT o->notificationPosted(key.second);
    }
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}

AXElementRef AtspiAccessibility::Private::wrap(AtspiAccessible* owned)
{
    if (!owned)
        return nullptr;
    return std::make_shared<AtspiElement>(self, owned);
}

AXElementRef AtspiAccessibility::Private::focusedIn(AtspiAccessible* application)
{
    const auto pid = processOf(application);
    if (lastFocused && pid && processOf(lastFocused) == pid && hasState(lastFocused, ATSPI_STATE_FOCUSED))
        return wrap(static_cast<AtspiAccessible*>(g_object_ref(lastFocused)));
    int budget = searchBudget;
    return wrap(findFocused(application, 0, budget));
}

DBusConnection* AtspiAccessibility::Private::sessionBus()
{
    if (session && dbus_connection_get_is_connected(session))
        return session;
    if (session) {
        dbus_connection_unref(session);
        session = nullptr;
    }
    // Never let libdbus start a bus of its own (autolaunch) when none is running.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty() || access((runtime + "/bus").constData(), F_OK) != 0)
            return nullptr;
    }
    DBusError error;
    dbus_error_init(&error);
    // libdbus remembers the first session address it saw; read the current one ourselves.
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    session = address.isEmpty() ? dbus_bus_get_private(DBUS_BUS_SESSION, &error)
                                : dbus_connection_open_private(address.constData(), &error);
    if (session && !address.isEmpty() && !dbus_bus_register(session, &error)) {
        dbus_connection_close(session);
        dbus_connection_unref(session);
        session = nullptr;
    }
    dbus_error_free(&error);
    if (session)
        dbus_connection_set_exit_on_disconnect(session, FALSE);
    return session;
}

std::optional<bool> AtspiAccessibility::Private::readIsEnabled()
{
    DBusConnection* bus = sessionBus();
    if (!bus)
        return std::nullopt;
    DBusMessage* call = dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus",
                                                     "org.freedesktop.DBus.Properties", "Get");
    const char* interface = "org.a11y.Status";
    const char* property = "IsEnabled";
    dbus_message_append_args(call, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property, DBUS_TYPE_INVALID);
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, call, int(callTimeout.count()), &error);
    dbus_message_unref(call);
    dbus_error_free(&error);
    if (!reply)
        return std::nullopt;
    std::optional<bool> enabled;
    DBusMessageIter it;
    DBusMessageIter variant;
    if (dbus_message_iter_init(reply, &it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_VARIANT) {
        dbus_message_iter_recurse(&it, &variant);
        if (dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_BOOLEAN) {
            dbus_bool_t value = FALSE;
            dbus_message_iter_get_basic(&variant, &value);
            enabled = value;
        }
    }
    dbus_message_unref(reply);
    return enabled;
}

bool AtspiAccessibility::Private::writeIsEnabled(bool enabled)
{
    DBusConnection* bus = sessionBus();
    if (!bus)
        return false;
    DBusMessage* call = dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus",
                                                     "org.freedesktop.DBus.Properties", "Set");
    const char* interface = "org.a11y.Status";
    const char* property = "IsEnabled";
    DBusMessageIter it;
    DBusMessageIter variant;
    dbus_message_iter_init_append(call, &it);
    dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &interface);
    dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &property);
    dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, DBUS_TYPE_BOOLEAN_AS_STRING, &variant);
    dbus_bool_t value = enabled;
    dbus_message_iter_append_basic(&variant, DBUS_TYPE_BOOLEAN, &value);
    dbus_message_iter_close_container(&it, &variant);
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, call, int(callTimeout.count()), &error);
    dbus_message_unref(call);
    dbus_error_free(&error);
    if (!reply)
        return false;
    dbus_message_unref(reply);
    return true;
}

// --- AtspiAccessibility ------------------------------------------------------------------------

AtspiAccessibility::AtspiAccessibility() : d(std::make_shared<Private>())
{
    d->self = d;
}

AtspiAccessibility::~AtspiAccessibility() = default;

bool AtspiAccessibility::isProcessTrusted() const
{
    return d->readIsEnabled().value_or(false);
}

bool AtspiAccessibility::requestTrustWithPrompt()
{
    d->writeIsEnabled(true);
    return isProcessTrusted();
}

qint32 AtspiAccessibility::ownProcessID() const
{
    return qint32(getpid());
}

AXElementRef AtspiAccessibility::systemWideFocusedElement(qint32* error)
{
    const auto fail = [error](qint32 code) -> AXElementRef {
        if (error)
            *error = code;
        return nullptr;
    };
    if (!d->ensureInit())
        return fail(AXError::apiDisabled);
    if (error)
        *error = AXError::success;
    if (d->lastFocused && hasState(d->lastFocused, ATSPI_STATE_FOCUSED))
        return d->wrap(static_cast<AtspiAccessible*>(g_object_ref(d->lastFocused)));

    // No focus event yet (we started after the user clicked): search the applications.
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop)
        return fail(AXError::apiDisabled);
    GError* gerror = nullptr;
    const gint count = atspi_accessible_get_child_count(desktop, &gerror);
    if (takeError(&gerror)) {
        g_object_unref(desktop);
        return fail(AXError::apiDisabled);
    }
    int budget = searchBudget;
    AtspiAccessible* found = nullptr;
    for (gint i = 0; i < count && !found && budget > 0; ++i) {
        AtspiAccessible* application = atspi_accessible_get_child_at_index(desktop, i, &gerror);
        if (takeError(&gerror) || !application)
            continue;
        if (processOf(application) != ownProcessID())
            found = findFocused(application, 0, budget);
        g_object_unref(application);
    }
    g_object_unref(desktop);
    if (!found)
        return fail(AXError::noValue);
    return d->wrap(found);
}

AXElementRef AtspiAccessibility::focusedApplication(qint32* error)
{
    const auto focused = systemWideFocusedElement(error);
    if (!focused)
        return nullptr;
    GError* gerror = nullptr;
    AtspiAccessible* application =
        atspi_accessible_get_application(static_cast<const AtspiElement*>(focused.get())->accessible(), &gerror);
    if (takeError(&gerror) || !application) {
        if (error)
            *error = AXError::noValue;
        return nullptr;
    }
    return d->wrap(application);
}

AXElementRef AtspiAccessibility::applicationElement(qint32 processID)
{
    if (!d->ensureInit())
        return nullptr;
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop)
        return nullptr;
    GError* error = nullptr;
    const gint count = atspi_accessible_get_child_count(desktop, &error);
    AXElementRef result;
    for (gint i = 0; !takeError(&error) && i < count && !result; ++i) {
        AtspiAccessible* application = atspi_accessible_get_child_at_index(desktop, i, &error);
        if (takeError(&error) || !application)
            continue;
        if (processOf(application) == processID)
            result = d->wrap(application);
        else
            g_object_unref(application);
    }
    g_object_unref(desktop);
    return result;
}

std::unique_ptr<AXObserver> AtspiAccessibility::createObserver(qint32 processID)
{
    if (!d->ensureInit())
        return nullptr;
    auto observer = std::make_unique<AtspiObserver>(processID);
    d->observers.removeAll(nullptr);
    d->observers << observer.get();
    return observer;
}

bool AtspiAccessibility::launchAuthorizationReset(const QString&, std::function<void()>)
{
    return false;   // no per-application grant exists on Linux
}
