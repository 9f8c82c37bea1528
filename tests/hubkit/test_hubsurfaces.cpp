/*
 * Checks the hub's drawn surfaces and controls on real widgets that are laid out, shown, clicked
 * and, for the surfaces, grabbed as images. Layout must have run before a position or pixel is
 * read, so the layout tests process events after showing the window. Pixel checks sample single
 * points and compare them with the design tokens, while the control tests read state, geometry and
 * accessibility data.
 */
#include "hub/kit/hubchunky.h"
#include "hub/kit/hubcontrols.h"
#include "hub/kit/hubdesigntokens.h"
#include "hub/kit/hubsurfaces.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QHBoxLayout>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Allows a difference of 8 in each colour channel, so slight blending or rounding does not fail a
// pixel check. Alpha is not compared.
bool near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 && std::abs(a.blue() - b.blue()) <= 8;
}

} // namespace

// The surface draws its shadow outside the widget: the widget keeps its size, the ring lies
// inside its edge, and the shadow shows only beyond the right and bottom edges.
TEST(HubChunkySurface, KeepsItsSizeAndDrawsTheShadowOutside)
{
    QWidget parent;
    parent.resize(200, 100);
    auto* row = new QHBoxLayout(&parent);
    row->setContentsMargins(10, 10, 10, 10);
    auto* surface = new QWidget;
    surface->setFixedSize(100, 40);
    // The alignment and the margins of 10 leave free space around the surface, where the shadow
    // can be seen in the parent's picture.
    row->addWidget(surface, 0, Qt::AlignLeft | Qt::AlignTop);
    row->addStretch(1);
    HubChunkyEffect* effect = hubChunky(surface, 10, HubDesignTokens::surface(), 2.5, 5);
    parent.show();
    QCoreApplication::processEvents();

    EXPECT_EQ(surface->size(), QSize(100, 40));
    // The effect must claim the room it paints in: 100 for the widget plus the shadow depth of 5.
    EXPECT_GE(effect->boundingRectFor(QRectF(0, 0, 100, 40)).width(), 105);

    // The parent is grabbed because the shadow lies beyond the surface's own rectangle. Offsets
    // from the surface's position are used directly as image pixels, which matches widget
    // coordinates at a device pixel ratio of 1.
    const QImage image = parent.grab().toImage();
    const QPoint origin = surface->pos();
    EXPECT_TRUE(near(image.pixelColor(origin + QPoint(50, 20)), HubDesignTokens::surface())) << "fill";
    EXPECT_TRUE(near(image.pixelColor(origin + QPoint(50, 1)), HubDesignTokens::ink())) << "outline inside the top edge";
    EXPECT_TRUE(near(image.pixelColor(origin + QPoint(102, 20)), HubDesignTokens::ink())) << "shadow right of the edge";
    EXPECT_TRUE(near(image.pixelColor(origin + QPoint(50, 43)), HubDesignTokens::ink())) << "shadow below the edge";
    EXPECT_FALSE(near(image.pixelColor(origin + QPoint(50, -2)), HubDesignTokens::ink())) << "nothing above";
}

TEST(HubCard, SpansTheOfferedWidthWithItsContentAtTheLeadingEdge)
{
    QWidget window;
    window.resize(600, 200);
    auto* column = new QVBoxLayout(&window);
    auto* card = new HubCard(18);
    auto* content = new QLabel(QStringLiteral("narrow"));
    card->addContent(content);
    column->addWidget(card);
    window.show();
    QCoreApplication::processEvents();
    // The short label must not shrink the card: it gets the window's width less the layout's left
    // and right margins, and the label starts after the card's padding of 18.
    EXPECT_EQ(card->width(), window.width() - column->contentsMargins().left() - column->contentsMargins().right());
    EXPECT_EQ(content->x(), 18);
}

TEST(HubToggle, FlipsOnAClickAnywhereOnItsTrackAndByItsAccessibleAction)
{
    HubToggle toggle;
    toggle.setAccessibleName(QStringLiteral("Send crash reports"));
    toggle.setObjectName(QStringLiteral("privacy-crash-reports"));
    toggle.show();
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&toggle);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Send crash reports"));
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("Off"));

    bool expected = false;
    // The points lie near the left, top and lower right edges and in the middle of the 44 by 26
    // track. Four clicks bring the toggle back to off, so the accessible action below turns it on.
    for (const QPoint point : {QPoint(3, 13), QPoint(22, 3), QPoint(41, 22), QPoint(22, 13)}) {
        SCOPED_TRACE(QStringLiteral("%1,%2").arg(point.x()).arg(point.y()).toStdString());
        QTest::mouseClick(&toggle, Qt::LeftButton, {}, point);
        expected = !expected;
        EXPECT_EQ(toggle.isChecked(), expected);
        EXPECT_EQ(accessible->text(QAccessible::Value), expected ? QStringLiteral("On") : QStringLiteral("Off"));
    }

    QAccessibleActionInterface* actions = accessible->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    actions->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(toggle.isChecked(), !expected);
    EXPECT_EQ(toggle.size(), QSize(44, 26));
    // The knob slides to the new end.
    QTRY_COMPARE(toggle.knobPosition(), toggle.isChecked() ? 1.0 : 0.0);
}

TEST(HubPillButton, APressedPillHidesItsShadowAndKeepsItsSizeAndPlace)
{
    for (HubPillKind kind : {HubPillKind::secondary, HubPillKind::primary}) {
        QWidget window;
        auto* row = new QHBoxLayout(&window);
        auto* pill = new HubPillButton(QStringLiteral("Copy"), kind);
        row->addWidget(pill);
        window.show();
        QCoreApplication::processEvents();
        const QRect before = pill->geometry();
        // The depth is the visible sign of a press: it drops to 0 while the button is held and
        // returns on release. Geometry is compared both times because a pill that moved or resized
        // would shift its neighbours.
        EXPECT_EQ(pill->surface()->depth(), HubPillButton::shadowOffset);
        QTest::mousePress(pill, Qt::LeftButton, {}, pill->rect().center());
        EXPECT_EQ(pill->surface()->depth(), 0);
        EXPECT_EQ(pill->geometry(), before);
        QTest::mouseRelease(pill, Qt::LeftButton, {}, pill->rect().center());
        EXPECT_EQ(pill->surface()->depth(), HubPillButton::shadowOffset);
        EXPECT_EQ(pill->geometry(), before);
    }
}

TEST(HubHelpButton, ShowsItsTextInAPopover300WideAndClosesAgain)
{
    QWidget window;
    auto* row = new HubSettingRow(QStringLiteral("Sound"), std::nullopt, QStringLiteral("Short."), new HubToggle, &window);
    window.show();
    HubHelpButton* help = row->helpButton();
    ASSERT_NE(help, nullptr);
    EXPECT_FALSE(help->isShowing());
    help->click();
    ASSERT_TRUE(help->isShowing());
    // The popover has a fixed text width, so even the one-word help text does not make it
    // narrower.
    EXPECT_EQ(help->popover()->width(), HubHelpButton::popoverTextWidth + 2 * HubHelpButton::popoverPadding);
    help->click();
    EXPECT_FALSE(help->isShowing());
    // The row passes its title on to the trailing control, which was created without an accessible
    // name.
    EXPECT_EQ(row->trailing()->accessibleName(), QStringLiteral("Sound"));
}

TEST(HubChunkySurface, OutlineStaysOverChildren)
{
    QWidget parent;
    parent.resize(300, 200);
    auto* column = new QVBoxLayout(&parent);
    column->setContentsMargins(10, 10, 10, 10);
    auto* card = new HubCard(18);
    card->addContent(new QLabel(QStringLiteral("child")));
    column->addWidget(card);
    // Takes up the spare height, so the card keeps its natural size instead of filling the window.
    column->addStretch(1);
    parent.show();
    QCoreApplication::processEvents();
    const QImage image = parent.grab().toImage();
    const QPoint origin = card->pos();
    // Both samples lie 1 pixel inside an edge and halfway along it, away from the corners. Ink
    // there shows that the card's content does not cover the outline.
    EXPECT_TRUE(near(image.pixelColor(origin + QPoint(card->width() / 2, 1)), HubDesignTokens::ink()))
        << image.pixelColor(origin + QPoint(card->width() / 2, 1)).name().toStdString();
    EXPECT_TRUE(near(image.pixelColor(origin + QPoint(1, card->height() / 2)), HubDesignTokens::ink()))
        << image.pixelColor(origin + QPoint(1, card->height() / 2)).name().toStdString();
}
