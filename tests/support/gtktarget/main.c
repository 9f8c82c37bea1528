/* murnavel_gtktarget entry|webentry|textview [initial text] | button
 *
 * A GTK 3 application for the end-to-end tests: GTK takes keys and clicks differently from Qt
 * under grabs and focus, so what we type or click must reach it too. Prints "READY" once its
 * window is active (an entry with the focus, or the button shown), then, like the Qt targets,
 * "TEXT:" + the percent-encoded state after every change: the entry's text, or everything the
 * button saw so far ("left", "right", "double" for the second press of a double click, and
 * "drag" for a left press released at least 20 pixels away). The button window sits at the
 * screen's top right, 300 x 150, and is named "Click target" for assistive tools.
 */

#include <gtk/gtk.h>
#include <gtk/gtk-a11y.h>

#include <stdio.h>
#include <string.h>

static GString* pressed;
static gdouble pressX, pressY;

static void report(const char* text)
{
    GString* line = g_string_new("TEXT:");
    for (const unsigned char* p = (const unsigned char*)text; *p; ++p) {
        if (g_ascii_isalnum(*p) || strchr("-._~", *p))
            g_string_append_c(line, (char)*p);
        else
            g_string_append_printf(line, "%%%02X", *p);
    }
    puts(line->str);
    fflush(stdout);
    g_string_free(line, TRUE);
}

static void record(const char* what)
{
    if (pressed->len)
        g_string_append_c(pressed, ' ');
    g_string_append(pressed, what);
    report(pressed->str);
}

static void entryChanged(GtkEditable* editable, gpointer data)
{
    (void)data;
    report(gtk_entry_get_text(GTK_ENTRY(editable)));
}

static void bufferChanged(GtkTextBuffer* buffer, gpointer data)
{
    (void)data;
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    report(text);
    g_free(text);
}

static gboolean buttonPressed(GtkWidget* widget, GdkEventButton* event, gpointer data)
{
    (void)widget;
    (void)data;
    if (event->type == GDK_2BUTTON_PRESS && event->button == 1)
        record("double");
    else if (event->type == GDK_BUTTON_PRESS && event->button == 1)
        record("left");
    else if (event->type == GDK_BUTTON_PRESS && event->button == 3)
        record("right");
    pressX = event->x_root;
    pressY = event->y_root;
    return FALSE;
}

static gboolean buttonReleased(GtkWidget* widget, GdkEventButton* event, gpointer data)
{
    (void)widget;
    (void)data;
    if (event->button == 1 && (ABS(event->x_root - pressX) >= 20 || ABS(event->y_root - pressY) >= 20))
        record("drag");
    return FALSE;
}

/* A plain focus grab selects the whole text (GTK's select-on-focus): the first letter a test
 * types would then replace it. The caret goes to the end instead. */
static void focusEntry(GtkWidget* entry)
{
    gtk_entry_grab_focus_without_selecting(GTK_ENTRY(entry));
    gtk_editable_set_position(GTK_EDITABLE(entry), -1);
}

/* "webentry": the entry answers assistive tools as the web engine Gecko does. It names its
 * toolkit "Gecko" and acknowledges text edits made through its accessible text without making
 * them, while keys still type. */
static const gchar* geckoToolkitName(void)
{
    return "Gecko";
}

static void ignoreInsert(AtkEditableText* text, const gchar* string, gint length, gint* position)
{
    (void)text;
    (void)string;
    (void)length;
    (void)position;
}

static void ignoreDelete(AtkEditableText* text, gint start, gint end)
{
    (void)text;
    (void)start;
    (void)end;
}

static void ignoreContents(AtkEditableText* text, const gchar* string)
{
    (void)text;
    (void)string;
}

static void actAsWebEngine(void)
{
    AtkUtilClass* util = g_type_class_ref(ATK_TYPE_UTIL);
    util->get_toolkit_name = geckoToolkitName;
    gpointer entryClass = g_type_class_ref(GTK_TYPE_ENTRY_ACCESSIBLE);
    AtkEditableTextIface* editable = g_type_interface_peek(entryClass, ATK_TYPE_EDITABLE_TEXT);
    editable->insert_text = ignoreInsert;
    editable->delete_text = ignoreDelete;
    editable->set_text_contents = ignoreContents;
}

static void focusField(GtkWidget* field)
{
    if (GTK_IS_ENTRY(field))
        focusEntry(field);
    else
        gtk_widget_grab_focus(field);
}

static gboolean readyWhenFocused(gpointer data)
{
    GtkWidget* focus = data;
    GtkWidget* window = gtk_widget_get_toplevel(focus);
    if (!gtk_window_is_active(GTK_WINDOW(window)) || !gtk_widget_has_focus(focus)) {
        gtk_window_present(GTK_WINDOW(window));
        focusField(focus);
        return G_SOURCE_CONTINUE;
    }
    puts("READY");
    fflush(stdout);
    return G_SOURCE_REMOVE;
}

static gboolean readyWhenShown(gpointer data)
{
    if (!gtk_widget_get_mapped(GTK_WIDGET(data)))
        return G_SOURCE_CONTINUE;
    puts("READY");
    fflush(stdout);
    return G_SOURCE_REMOVE;
}

/* `field` alone in `window`, named "field" for assistive tools; READY once it has the focus. */
static void showField(GtkWidget* window, GtkWidget* field, const char* title, int height)
{
    gtk_window_set_title(GTK_WINDOW(window), title);
    atk_object_set_name(gtk_widget_get_accessible(field), "field");
    gtk_container_add(GTK_CONTAINER(window), field);
    gtk_window_set_default_size(GTK_WINDOW(window), 400, height);
    gtk_widget_show_all(window);
    focusField(field);
    g_timeout_add(50, readyWhenFocused, field);
}

int main(int argc, char** argv)
{
    gtk_init(&argc, &argv);
    pressed = g_string_new(NULL);
    const gboolean button = argc > 1 && strcmp(argv[1], "button") == 0;
    if (argc > 1 && strcmp(argv[1], "webentry") == 0)
        actAsWebEngine();
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    if (button) {
        gtk_window_set_title(GTK_WINDOW(window), "Click target");
        GtkWidget* area = gtk_event_box_new();
        GtkWidget* label = gtk_label_new("Click target");
        gtk_container_add(GTK_CONTAINER(area), label);
        gtk_widget_add_events(area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
        g_signal_connect(area, "button-press-event", G_CALLBACK(buttonPressed), NULL);
        g_signal_connect(area, "button-release-event", G_CALLBACK(buttonReleased), NULL);
        atk_object_set_name(gtk_widget_get_accessible(area), "Click target");
        atk_object_set_role(gtk_widget_get_accessible(area), ATK_ROLE_PUSH_BUTTON);
        gtk_container_add(GTK_CONTAINER(window), area);
        gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
        gtk_window_set_default_size(GTK_WINDOW(window), 300, 150);
        GdkRectangle screen;
        gdk_monitor_get_geometry(gdk_display_get_primary_monitor(gdk_display_get_default()), &screen);
        gtk_window_move(GTK_WINDOW(window), screen.x + screen.width - 300, screen.y);
        gtk_widget_show_all(window);
        g_timeout_add(50, readyWhenShown, window);
    } else if (argc > 1 && strcmp(argv[1], "textview") == 0) {
        GtkWidget* view = gtk_text_view_new();
        GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
        gtk_text_buffer_set_text(buffer, argc > 2 ? argv[2] : "", -1);
        GtkTextIter end;
        gtk_text_buffer_get_end_iter(buffer, &end);
        gtk_text_buffer_place_cursor(buffer, &end);
        g_signal_connect(buffer, "changed", G_CALLBACK(bufferChanged), NULL);
        showField(window, view, "GTK text view target", 200);
    } else {
        GtkWidget* entry = gtk_entry_new();
        gtk_entry_set_text(GTK_ENTRY(entry), argc > 2 ? argv[2] : "");
        g_signal_connect(entry, "changed", G_CALLBACK(entryChanged), NULL);
        showField(window, entry, "GTK field target", 80);
    }
    gtk_main();
    return 0;
}
