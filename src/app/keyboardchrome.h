#pragma once

class ChromeSession;
class KeyboardPanelHost;

// Puts the keyboard chrome into the keyboard panel of `host`: the header bar (close, minimize,
// drag area, options menu), the AI chip row, the arrow-key cluster in the grid's arrow cell and
// the corner resize grip of the window. The panel's content and chrome scales reach these views
// whenever the window's size changes; the end of a corner resize goes to the panel, which
// stores the size; the options menu's size request ("murnavel.setKeyboardSizeScale" on the
// default notification centre) resizes the panel's window.
//
// Call once, before the panel is shown. `session` must outlive the panel. The other requests
// the chrome posts (hide, minimize, settings, emoji picker) are the application's to answer.
void installKeyboardChrome(KeyboardPanelHost& host, ChromeSession& session);
