/*
 * Builds the QWERTY on-screen keyboard from small helpers that turn a few literals into
 * KeyboardKey values. Each row is a function-local static, filled on the first call and handed out
 * by const reference, so callers share one copy. rows() collects six of them, while the
 * function-key row and the four arrow keys are reached through their own functions.
 * functionLayerKey() ties the media row to the function-key row by position, so those two lists
 * must be edited together.
 */
#include "settings/keyboardlayout.h"

namespace {

QString s(const char16_t* text) { return QString::fromUtf16(text); }

// The optional fields are set only for non-null arguments, so a key without a symbol or shift
// label holds no value there rather than an empty string.
KeyboardKey key(const char16_t* id, const char16_t* label, double width, KeyKind kind,
                const char16_t* symbol = nullptr, const char16_t* shiftLabel = nullptr)
{
    KeyboardKey k;
    k.id = s(id);
    k.label = s(label);
    if (shiftLabel)
        k.shiftLabel = s(shiftLabel);
    k.width = width;
    k.kind = std::move(kind);
    if (symbol)
        k.sfSymbol = s(symbol);
    return k;
}

KeyboardKey media(const char16_t* id, MediaKey which, const char16_t* symbol)
{
    return key(id, u"", 1.0, KeyKind::media(which), symbol);
}

KeyboardKey fkey(const char16_t* id, const char16_t* label, quint16 code)
{
    return key(id, label, 1.0, KeyKind::virtualKey(code, s(label)));
}

// A QWERTY letter posts its physical key code; the input source decides the letter.
KeyboardKey letter(const char16_t* id, char16_t c, quint16 code)
{
    // For 'q' and code 12 the result has the label "q" and a virtual kind with 12, "q" and "Q".
    // key() wants a null-terminated string and c is a single unit, so the label goes in empty and
    // is replaced afterwards; the key's own shiftLabel stays unset.
    const QString lower(QChar{c});
    KeyboardKey k = key(id, u"", 1.0, KeyKind::virtualKey(code, lower, lower.toUpper()));
    k.label = lower;
    return k;
}

// The shifted sign is passed twice: the kind holds what Shift types, the key's shiftLabel what the
// cap shows.
KeyboardKey punct(const char16_t* id, const char16_t* label, const char16_t* shift)
{
    return key(id, label, 1.0, KeyKind::character(s(label), s(shift)), nullptr, shift);
}

KeyboardKey modifier(const char16_t* id, const char16_t* label, double width, ModifierRole role,
                     const char16_t* symbol)
{
    return key(id, label, width, KeyKind::modifier(role), symbol);
}

} // namespace

namespace KeyboardLayout {

const KeyRow& mediaRow()
{
    // Order matters: entry i is swapped for entry i of functionKeyRow(), so a key added, removed
    // or moved here needs the same change there.
    static const KeyRow row{
        media(u"m.b-", MediaKey::brightnessDown, u"sun.min"),
        media(u"m.b+", MediaKey::brightnessUp, u"sun.max"),
        fkey(u"m.f3", u"F3", 99),
        fkey(u"m.f4", u"F4", 118),
        fkey(u"m.f5", u"F5", 96),
        media(u"m.prev", MediaKey::previous, u"backward.fill"),
        media(u"m.pp", MediaKey::playPause, u"playpause.fill"),
        media(u"m.next", MediaKey::next, u"forward.fill"),
        media(u"m.mute", MediaKey::mute, u"speaker.slash.fill"),
        media(u"m.v-", MediaKey::volumeDown, u"speaker.minus.fill"),
        media(u"m.v+", MediaKey::volumeUp, u"speaker.plus.fill"),
    };
    return row;
}

const KeyRow& functionKeyRow()
{
    // No F6: the row stays position for position under the media row.
    static const KeyRow row{
        fkey(u"fn.f1", u"F1", 122),  fkey(u"fn.f2", u"F2", 120),   fkey(u"fn.f3", u"F3", 99),
        fkey(u"fn.f4", u"F4", 118),  fkey(u"fn.f5", u"F5", 96),    fkey(u"fn.f7", u"F7", 98),
        fkey(u"fn.f8", u"F8", 100),  fkey(u"fn.f9", u"F9", 101),   fkey(u"fn.f10", u"F10", 109),
        fkey(u"fn.f11", u"F11", 103), fkey(u"fn.f12", u"F12", 111),
    };
    return row;
}

const KeyRow& numberRow()
{
    // The widths come to 1.1 + 12 * 1.0 + 1.35 = 14.45 letter keys, against 14.35 for the next
    // row, so rows have no common total width.
    static const KeyRow row{
        key(u"n.esc", u"esc", 1.1, KeyKind::escape()),
        punct(u"n.1", u"1", u"!"),
        punct(u"n.2", u"2", u"@"),
        punct(u"n.3", u"3", u"#"),
        punct(u"n.4", u"4", u"$"),
        punct(u"n.5", u"5", u"%"),
        punct(u"n.6", u"6", u"^"),
        punct(u"n.7", u"7", u"&"),
        punct(u"n.8", u"8", u"*"),
        punct(u"n.9", u"9", u"("),
        punct(u"n.0", u"0", u")"),
        punct(u"n.-", u"-", u"_"),
        punct(u"n.=", u"=", u"+"),
        key(u"n.del", u"delete", 1.35, KeyKind::deleteKey(), u"delete.left"),
    };
    return row;
}

const KeyRow& qwertyRow1()
{
    // The key codes do not follow the order of the letters: t is 17 and y is 16.
    static const KeyRow row{
        key(u"q.tab", u"tab", 1.35, KeyKind::tab(), u"arrow.right.to.line"),
        letter(u"q.q", u'q', 12), letter(u"q.w", u'w', 13), letter(u"q.e", u'e', 14),
        letter(u"q.r", u'r', 15), letter(u"q.t", u't', 17), letter(u"q.y", u'y', 16),
        letter(u"q.u", u'u', 32), letter(u"q.i", u'i', 34), letter(u"q.o", u'o', 31),
        letter(u"q.p", u'p', 35),
        punct(u"q.[", u"[", u"{"),
        punct(u"q.]", u"]", u"}"),
        punct(u"q.\\", u"\\", u"|"),
    };
    return row;
}

const KeyRow& qwertyRow2()
{
    static const KeyRow row{
        modifier(u"a.caps", u"caps lock", 1.6, ModifierRole::capsLock, u"capslock"),
        letter(u"a.a", u'a', 0), letter(u"a.s", u's', 1), letter(u"a.d", u'd', 2),
        letter(u"a.f", u'f', 3), letter(u"a.g", u'g', 5), letter(u"a.h", u'h', 4),
        letter(u"a.j", u'j', 38), letter(u"a.k", u'k', 40), letter(u"a.l", u'l', 37),
        punct(u"a.;", u";", u":"),
        punct(u"a.'", u"'", u"\""),
        key(u"a.ret", u"return", 1.6, KeyKind::returnKey(), u"return"),
    };
    return row;
}

const KeyRow& qwertyRow3()
{
    // Both Shift caps have the same role, so only their identifiers, z.shift and z.shift2, tell
    // them apart.
    static const KeyRow row{
        modifier(u"z.shift", u"shift", 1.9, ModifierRole::shift, u"shift"),
        letter(u"z.z", u'z', 6), letter(u"z.x", u'x', 7), letter(u"z.c", u'c', 8),
        letter(u"z.v", u'v', 9), letter(u"z.b", u'b', 11), letter(u"z.n", u'n', 45),
        letter(u"z.m", u'm', 46),
        punct(u"z.,", u",", u"<"),
        punct(u"z..", u".", u">"),
        punct(u"z./", u"/", u"?"),
        modifier(u"z.shift2", u"shift", 1.9, ModifierRole::shift, u"shift"),
    };
    return row;
}

const KeyRow& bottomRow()
{
    // The whole arrow cluster takes one entry, 2.85 wide. Its four keys are in no row, so a search
    // through rows() does not find b.arrow.left or the others.
    static const KeyRow row{
        // Caps named by what they post here: Control and Command both post Control, Option Alt.
        key(u"b.fn", u"Fn", 0.9, KeyKind::functionLayerToggle()),
        modifier(u"b.ctl", u"Ctrl", 1.1, ModifierRole::control, nullptr),
        modifier(u"b.opt", u"Alt", 1.1, ModifierRole::option, nullptr),
        modifier(u"b.cmd", u"Ctrl", 1.2, ModifierRole::command, nullptr),
        key(u"b.space", u"", 4.6, KeyKind::space()),
        modifier(u"b.cmd2", u"Ctrl", 1.2, ModifierRole::command, nullptr),
        modifier(u"b.opt2", u"Alt", 1.1, ModifierRole::option, nullptr),
        key(u"b.arrows", u"arrows", 2.85, KeyKind::arrowCluster()),
    };
    return row;
}

const QList<KeyRow>& rows()
{
    static const QList<KeyRow> all{mediaRow(), numberRow(), qwertyRow1(), qwertyRow2(), qwertyRow3(), bottomRow()};
    return all;
}

const KeyboardKey& arrowLeft()
{
    static const KeyboardKey k = key(u"b.arrow.left", u"left", 1.0, KeyKind::arrow(ArrowDirection::left),
                                     u"arrowtriangle.left.fill");
    return k;
}

const KeyboardKey& arrowRight()
{
    static const KeyboardKey k = key(u"b.arrow.right", u"right", 1.0, KeyKind::arrow(ArrowDirection::right),
                                     u"arrowtriangle.right.fill");
    return k;
}

const KeyboardKey& arrowUp()
{
    static const KeyboardKey k = key(u"b.arrow.up", u"up", 1.0, KeyKind::arrow(ArrowDirection::up),
                                     u"arrowtriangle.up.fill");
    return k;
}

const KeyboardKey& arrowDown()
{
    static const KeyboardKey k = key(u"b.arrow.down", u"down", 1.0, KeyKind::arrow(ArrowDirection::down),
                                     u"arrowtriangle.down.fill");
    return k;
}

// Searches the media row by identifier alone and takes label and kind from the same index of the
// function-key row. For m.prev the index is 5, which gives F7 with code 98. Because the result
// keeps the media identifier, passing it in again finds the same F-key.
std::optional<KeyboardKey> functionLayerKey(const KeyboardKey& original)
{
    const KeyRow& media = mediaRow();
    const KeyRow& functions = functionKeyRow();
    for (qsizetype i = 0; i < media.size(); ++i) {
        if (media[i].id != original.id)
            continue;
        // Keeps the index in range should the function-key row ever be the shorter one; such a
        // media key then has no F-key.
        if (i >= functions.size())
            return std::nullopt;
        // The symbol and shift label stay unset, so the media icon is not carried over to the
        // F-key.
        KeyboardKey result;
        result.id = original.id;
        result.label = functions[i].label;
        result.width = original.width;
        result.kind = functions[i].kind;
        return result;
    }
    return std::nullopt;
}

} // namespace KeyboardLayout
