#pragma once

#include <QString>

// One step of typing a text: a run of text posted as Unicode, one key code, Return or Tab.
struct UnicodeTypingStep
{
    enum class Kind { unicode, key, returnKey, tab };

    Kind kind = Kind::unicode;
    QString text;          // unicode
    quint16 keyCode = 0;   // key
    bool shift = false;    // key

    static UnicodeTypingStep unicode(QString text) { return {Kind::unicode, std::move(text), 0, false}; }
    static UnicodeTypingStep key(quint16 keyCode, bool shift) { return {Kind::key, {}, keyCode, shift}; }
    static UnicodeTypingStep returnKey() { return {Kind::returnKey, {}, 0, false}; }
    static UnicodeTypingStep tab() { return {Kind::tab, {}, 0, false}; }

    bool operator==(const UnicodeTypingStep&) const = default;
};
