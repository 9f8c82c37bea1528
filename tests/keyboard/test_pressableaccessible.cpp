#include "keyboard/keyboardgridview.h"
#include "keyboard/keyview.h"
#include "keyboard/predictionrowview.h"
#include "keyboard/pressableaccessible.h"
#include "keyboard/scrollareaaccessible.h"
#include "keyboard/suggestionchipview.h"
#include "recordingsession.h"
#include "support/loopbackserver.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

// What an assistive tool sees of the keyboard's own click targets: push buttons under their
// names whose "Press" does the click's work on the next turn of the event loop.
TEST(PressableAccessible, KeysAndChipsArePushButtonsThatPressLikeAClick)
{
    PressableAccessible::install();
    RecordingSession session;
    KeyboardKey x;
    x.id = QStringLiteral("x");
    x.label = QStringLiteral("x");
    x.kind = KeyKind::character(x.label);
    KeyboardGridView grid(session, QList<KeyRow>{{x}}, 0);
    PredictionRowView row(session);

    // The empty row's placeholder does nothing when clicked: it stays a plain view.
    auto* placeholder = row.findChild<SuggestionChipView*>(QStringLiteral("suggest-placeholder"));
    ASSERT_NE(placeholder, nullptr);
    EXPECT_NE(QAccessible::queryAccessibleInterface(placeholder)->role(), QAccessible::Button);

    session.offer.words = {QStringLiteral("help")};
    session.publishSuggestions();
    ASSERT_EQ(row.chips().size(), 1);

    const struct { QWidget* widget; QString name; QString call; } cases[] = {
        {grid.keyView(QStringLiteral("x")), QStringLiteral("x"), QStringLiteral("tap:x")},
        {row.chips()[0], QStringLiteral("help"), QStringLiteral("acceptWord:help:0")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        session.calls.clear();
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(c.widget);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->role(), QAccessible::Button);
        EXPECT_EQ(button->text(QAccessible::Name), c.name);
        QAccessibleActionInterface* actions = button->actionInterface();
        ASSERT_NE(actions, nullptr);
        ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        actions->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_TRUE(session.calls.isEmpty()) << "ran inside the tool's call";
        ASSERT_TRUE(spinUntil([&] { return !session.calls.isEmpty(); }));
        EXPECT_EQ(session.calls, QStringList{c.call});
    }

    // Chips are reused for the next row: a prediction update that was queued before the press
    // runs first and gives the chip another word, yet the press accepts the word it pressed.
    session.calls.clear();
    SuggestionChipView* chip = row.chips()[0];
    QAccessible::queryAccessibleInterface(chip)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    session.offer.words = {QStringLiteral("hello")};
    session.publishSuggestions();
    ASSERT_EQ(row.chips().value(0), chip);
    ASSERT_EQ(chip->text(), QStringLiteral("hello"));
    ASSERT_TRUE(spinUntil([&] { return !session.calls.isEmpty(); }));
    EXPECT_EQ(session.calls, QStringList{QStringLiteral("acceptWord:help:0")});

    // A disabled target is not pressed.
    session.calls.clear();
    KeyView* key = grid.keyView(QStringLiteral("x"));
    key->setEnabled(false);
    QAccessible::queryAccessibleInterface(key)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCoreApplication::processEvents();
    EXPECT_TRUE(session.calls.isEmpty());
}

// A tool that counted a scroll area's children just before a scroll bar hid asks for one past
// the end: it gets none, and the process goes on.
TEST(ScrollAreaAccessible, ChildrenAreLookedUpWithinBounds)
{
    ScrollAreaAccessible::install();
    QScrollArea area;
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* content = new QWidget;
    content->setFixedSize(800, 40);
    area.setWidget(content);
    area.resize(200, 80);
    area.show();

    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&area);
    ASSERT_NE(iface, nullptr);
    const int counted = iface->childCount();
    ASSERT_GT(counted, 1);
    for (int i = 0; i < counted; ++i)
        EXPECT_NE(iface->child(i), nullptr) << i;
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.horizontalScrollBar()->parentWidget()->hide();
    EXPECT_EQ(iface->child(counted + 2), nullptr);
    EXPECT_EQ(iface->child(-1), nullptr);
}
