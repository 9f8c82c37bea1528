// End to end on a private desktop: the real `murnavel` with scan mode on beside another
// application whose field has the focus. The test presses nothing but the switch (the
// scan-select chord, through XTest on the grabbed key) and sees what is lit as a user does: in
// the keyboard window's pixels, at the places the accessible tree gives for keys and chips.

// Qt and our headers first: X11's macros must not reach them.
#include "platform/linux/jsondefaultsstore.h"
#include "platform/x11keytable.h"
#include "settings/designtokens.h"
#include "settings/userpreferences.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QImage>
#include <QTest>

#include "keyboardprocesstest.h"

#include <X11/Xutil.h>

#include <gtest/gtest.h>

#include <iostream>

using namespace std::chrono_literals;
using namespace testprocess;
using namespace atspinodes;

namespace {

constexpr int intervalMs = 800;

class ScanEndToEnd : public KeyboardProcessTest
{
protected:
    void startScanningKeyboard()
    {
        ASSERT_TRUE(m_home.isValid());
        // Scan mode on, a step the test can follow under load, and no giving up between selections.
        QFile defaults(m_home.filePath(QStringLiteral("defaults.json")));
        ASSERT_TRUE(defaults.open(QIODevice::WriteOnly));
        defaults.write(JsonDefaultsStore::encode({{QStringLiteral("scanModeEnabled"), true},
                                                  {QStringLiteral("scanIntervalMs"), double(intervalMs)},
                                                  {QStringLiteral("scanMaxCycles"), 1000.0}}));
        defaults.close();
        startKeyboard();
        const UserPreferences preferences;
        m_accent = DesignTokens::palette(preferences.themePreset(), preferences).focusAccent;
        const HotkeyChord chord = preferences.scanSelectChord();
        for (const quint32 sym : X11KeyTable::modifierKeysyms(chord.modifiers))
            m_switchModifiers.append(XKeysymToKeycode(m_display, sym));
        m_switchKey = XKeysymToKeycode(m_display, X11KeyTable::keysym(quint16(chord.keyCode)).value_or(0));
        ASSERT_NE(m_switchKey, 0);
    }

    // The first showing node of each name; a key's name can also be a chip's, so keys are
    // taken as the lowest node of their name (the grid lies below the chips). Letter keys go by
    // their lower-case name: their labels turn upper-case at a sentence's start, which a field
    // without text (a terminal) is.
    QHash<QString, QRect> nodes()
    {
        QHash<QString, QRect> out;
        for (const Node& node : accessibleNodes(qint32(m_keyboard.processId()))) {
            const bool key = node.name.size() == 1 || node.name == u"space";
            const QString name = node.name.size() == 1 ? node.name.toLower() : node.name;
            if (!out.contains(name) || (key && node.extents.y() > out.value(name).y()))
                out.insert(name, node.extents);
        }
        return out;
    }

    QImage grab(const QRect& r)
    {
        QImage image(r.size(), QImage::Format_RGB32);
        XImage* x = XGetImage(m_display, DefaultRootWindow(m_display), r.x(), r.y(), unsigned(r.width()),
                              unsigned(r.height()), AllPlanes, ZPixmap);
        if (!x)
            return {};
        for (int y = 0; y < r.height(); ++y)
            for (int xx = 0; xx < r.width(); ++xx) {
                const unsigned long p = XGetPixel(x, xx, y);
                image.setPixel(xx, y, qRgb(int((p >> 16) & 0xff), int((p >> 8) & 0xff), int(p & 0xff)));
            }
        XDestroyImage(x);
        return image;
    }

    // Pixels of the focus colour in `r`: the scan highlight's outline.
    int litPixels(const QRect& r)
    {
        const QImage image = grab(r);
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (std::abs(c.red() - m_accent.red()) < 28 && std::abs(c.green() - m_accent.green()) < 28
                    && std::abs(c.blue() - m_accent.blue()) < 28)
                    ++count;
            }
        return count;
    }
    bool lit(const QRect& r) { return litPixels(r) >= std::max(12, (r.width() + r.height()) / 2); }

    // A switch pressed as a user does: down, held until `done` shows what the press did (or for
    // a moment when there is nothing to see), then up. The press selects at once, with the
    // chord's key grab holding the keyboard and its modifiers down; what it types arrives once
    // the switch is up.
    bool pressSwitch(const std::function<bool()>& done = {})
    {
        for (const KeyCode modifier : m_switchModifiers)
            XTestFakeKeyEvent(m_display, modifier, True, CurrentTime);
        XTestFakeKeyEvent(m_display, m_switchKey, True, CurrentTime);
        XFlush(m_display);
        const bool seen = done ? waitUntil(done, 10s) : (QTest::qWait(120), true);
        XTestFakeKeyEvent(m_display, m_switchKey, False, CurrentTime);
        for (auto it = m_switchModifiers.rbegin(); it != m_switchModifiers.rend(); ++it)
            XTestFakeKeyEvent(m_display, *it, False, CurrentTime);
        XFlush(m_display);
        return seen;
    }

    // Waits for the row of `item` to light up as a whole (with `sibling`, another item of that
    // row), presses, waits for the items' own steps to reach `item`, and presses again; then
    // waits for `selected` when it is given. The items are followed by name: the
    // window manager may still move the keyboard after it first shows, so places read earlier
    // can go stale.
    ::testing::AssertionResult select(const QString& what, const QString& itemName, const QString& siblingName,
                                      const std::function<void()>& whileRowLit = {},
                                      const std::function<bool()>& selected = {})
    {
        QRect item, sibling;
        QDeadlineTimer reread;
        const auto place = [&] {
            if (!reread.hasExpired())
                return;
            const QHash<QString, QRect> at = nodes();
            item = at.value(itemName, item);
            sibling = at.value(siblingName, sibling);
            reread.setRemainingTime(1000);
        };
        const auto rowLit = [&] { place(); return lit(item) && lit(sibling); };
        // From the moment the row lights, so that the press has nearly a whole step to land.
        if (!waitUntil([&] { return !rowLit(); }, 30s))
            return ::testing::AssertionFailure() << what.toStdString() << ": the row never went dark";
        if (!waitUntil(rowLit, 40s))
            return ::testing::AssertionFailure() << what.toStdString() << ": its row never lit (at " << item.x()
                                                 << "," << item.y() << ")";
        if (whileRowLit)
            whileRowLit();
        if (!pressSwitch([&] { return !rowLit(); }))
            return ::testing::AssertionFailure() << what.toStdString() << ": the press did not enter the row";
        if (!waitUntil([&] { place(); return lit(item) && !lit(sibling); }, 30s))
            return ::testing::AssertionFailure() << what.toStdString() << ": never lit on its own";
        pressSwitch();
        if (selected && !waitUntil(selected, 10s))
            return ::testing::AssertionFailure() << what.toStdString() << ": what the selection types did not arrive";
        return ::testing::AssertionSuccess();
    }

    // Selects each letter of `word` on the keyboard; `shows` tells whether the target shows the
    // text typed so far.
    ::testing::AssertionResult typeByScanning(const QString& word, const std::function<bool(const QString&)>& shows)
    {
        static const QStringList rows{u"qwertyuiop"_qs, u"asdfghjkl"_qs, u"zxcvbnm"_qs};
        for (qsizetype i = 0; i < word.size(); ++i) {
            const QString letter = word.mid(i, 1);
            const auto row = std::find_if(rows.begin(), rows.end(), [&](const QString& r) { return r.contains(letter); });
            const QString sibling = row->at(row->indexOf(letter) == 0 ? 1 : 0);
            const QString typed = word.left(i + 1);
            if (auto result = select(letter, letter, sibling, {}, [&] { return shows(typed); }); !result)
                return result;
        }
        return ::testing::AssertionSuccess();
    }

    bool fieldShows(const QString& text, std::chrono::milliseconds timeout = 10s)
    {
        return waitUntil([&] { return m_target->lastReportedText() == text; }, timeout);
    }

    QColor m_accent;
    QList<KeyCode> m_switchModifiers;
    KeyCode m_switchKey = 0;
};

TEST_F(ScanEndToEnd, TheSwitchAloneTypesCompletesOpensTheEmojiPickerAndStops)
{
    startTarget(QStringLiteral("line"), QStringLiteral("Then say "));
    startScanningKeyboard();
    QHash<QString, QRect> at;
    ASSERT_TRUE(waitUntil([&] {
        at = nodes();
        return keyboardOutput().contains(u"Murnavel started") && at.contains(QStringLiteral("h"))
            && at.contains(QStringLiteral("space")) && at.contains(QStringLiteral("emoji"));
    }, 30s)) << "no keyboard found; keyboard said:\n" << keyboardOutput().toStdString();
    std::cout << "focus colour " << m_accent.name().toStdString() << ", unlit h: " << litPixels(at.value(u"h"_qs))
              << std::endl;

    // Letter keys: h (its row lit also gives the picture of the scanning keyboard), then e.
    const QString screenshot = qEnvironmentVariable("MURNAVEL_SCANNING_SCREENSHOT");
    const auto shows = [&](const QString& text) { return [this, text] { return m_target->lastReportedText() == text; }; };
    ASSERT_TRUE(select(QStringLiteral("h"), QStringLiteral("h"), QStringLiteral("a"), [&] {
        if (screenshot.isEmpty())
            return;
        QRect window;
        for (const QRect& r : nodes())
            window |= r;
        grab(window.adjusted(-12, -48, 12, 12)).save(screenshot);
    }, shows(QStringLiteral("Then say h")))) << m_target->lastReportedText().toStdString() << keyboardOutput().toStdString();
    ASSERT_TRUE(select(QStringLiteral("e"), QStringLiteral("e"), QStringLiteral("q"), {}, shows(QStringLiteral("Then say he"))))
        << m_target->lastReportedText().toStdString();

    // A word chip completes it.
    QString word, otherWord;
    ASSERT_TRUE(waitUntil([&] {
        at = nodes();
        word.clear();
        for (auto it = at.cbegin(); it != at.cend(); ++it)
            if (it.key().size() > 2 && it.key().startsWith(u"he"))
                word = it.key();
        if (word.isEmpty())
            return false;
        const QRect chip = at.value(word);
        // Another chip of the row: a node on the same band.
        otherWord.clear();
        for (auto it = at.cbegin(); it != at.cend(); ++it)
            if (it.key() != word && it.value().y() == chip.y() && it.value().height() == chip.height())
                otherWord = it.key();
        return !otherWord.isEmpty();
    }, 10s)) << "no word chips for \"he\"";
    std::cout << "completing with \"" << word.toStdString() << "\"" << std::endl;
    ASSERT_TRUE(select(QStringLiteral("the chip"), word, otherWord));
    ASSERT_TRUE(waitUntil([&] { return m_target->lastReportedText().trimmed() == QStringLiteral("Then say ") + word; }, 10s))
        << m_target->lastReportedText().toStdString();

    // The toolbar's emoji chip opens the picker.
    at = nodes();
    ASSERT_TRUE(select(QStringLiteral("emoji"), QStringLiteral("emoji"), QStringLiteral("Dictate")));
    ASSERT_TRUE(waitUntil([&] { return nodes().contains(QStringLiteral("Search Emoji")); }, 10s))
        << "the emoji picker did not open";

    // The escape item: nothing is lit while it is, right after the last row (the space bar's).
    const QRect space = at.value(u"space"_qs);
    const QList<QRect> probes{at.value(u"h"_qs), at.value(u"e"_qs), space, at.value(u"emoji"_qs)};
    const auto anythingLit = [&] {
        return std::any_of(probes.begin(), probes.end(), [&](const QRect& r) { return lit(r); });
    };
    ASSERT_TRUE(waitUntil([&] { return lit(space); }, 40s)) << "the space bar's row never lit";
    ASSERT_TRUE(waitUntil([&] { return !anythingLit(); }, 10s));
    pressSwitch();   // enters the escape group
    pressSwitch();   // selects the escape item
    // Stopped: no row lights any more.
    EXPECT_FALSE(waitUntil(anythingLit, std::chrono::milliseconds(5 * intervalMs)))
        << "scanning went on after the escape item";
    EXPECT_TRUE(m_target->lastReportedText().trimmed() == QStringLiteral("Then say ") + word);
}

// On a desktop with a window manager, the switch alone types into a GTK application's field and
// into a terminal: both take the keys of the X server's focus as they come, so a letter posted
// while the switch's chord still holds the keyboard, or with its modifiers down, never reaches
// them (GTK takes Control+Alt+letter as a shortcut).
TEST_F(ScanEndToEnd, TheSwitchAloneTypesIntoAGtkFieldAndATerminal)
{
    startWindowManager();
    startGtkTarget(QStringLiteral("Say "));
    startScanningKeyboard();
    ASSERT_TRUE(waitUntil([&] {
        const QHash<QString, QRect> at = nodes();
        return keyboardOutput().contains(u"Murnavel started") && at.contains(QStringLiteral("h"));
    }, 30s)) << "no keyboard found; keyboard said:\n" << keyboardOutput().toStdString();
    ASSERT_TRUE(typeByScanning(QStringLiteral("hi"), [&](const QString& typed) {
        return m_target->lastReportedText() == u"Say "_qs + typed;
    })) << "the GTK field shows \"" << m_target->lastReportedText().toStdString() << "\"";

    if (QStandardPaths::findExecutable(QStringLiteral("xterm")).isEmpty())
        GTEST_SKIP() << "xterm is not installed";
    // The terminal passes each key it receives straight to a file (raw mode: no line to finish).
    const QString received = m_home.filePath(QStringLiteral("terminal.txt"));
    testprocess::Helper terminal(m_environment);
    // Small and in the top left corner, clear of the keyboard whose pixels the test reads.
    ASSERT_TRUE(terminal.start(QStringLiteral("xterm"),
                               {QStringLiteral("-geometry"), QStringLiteral("30x4+0+0"), QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
                                QStringLiteral("stty raw -echo; echo READY > \"$0.ready\"; cat > \"$0\""), received}));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(received + u".ready"_qs); }, 30s)) << "the terminal did not start";
    // A terminal gives no text to read back, so the keyboard may take its start for a sentence's
    // and capitalise the first letter.
    const auto terminalShows = [&](const QString& typed) {
        QFile file(received);
        return file.open(QIODevice::ReadOnly) && QString::fromUtf8(file.readAll()).compare(typed, Qt::CaseInsensitive) == 0;
    };
    ASSERT_TRUE(typeByScanning(QStringLiteral("ok"), terminalShows));
}

} // namespace
