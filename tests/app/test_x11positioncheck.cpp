// Qt's record of where a window sits is set back only when the X server contradicts a reported
// move and still has the window where it was before; a report the server agreed with is looked
// at again later, and the record follows the server only if the window moved on unreported.

#include "app/x11positioncheck.h"

#include <gtest/gtest.h>

TEST(X11PositionCheck, UndoesOnlyAReportTheServerContradicts)
{
    struct Case
    {
        const char* name;
        QPoint reported;
        QPoint before;
        std::optional<QPoint> onServer;
        std::optional<QPoint> expected;
    };
    const Case cases[] = {
        // The restored keyboard, seen by Qt in the corner its frame passed through.
        {"false report, window still in place", {0, 0}, {140, 328}, QPoint(140, 328), QPoint(140, 328)},
        {"true report", {240, 428}, {140, 328}, QPoint(240, 428), std::nullopt},
        // Moves that follow each other: the server is already further than the report.
        {"server ahead of the report", {200, 400}, {140, 328}, QPoint(260, 450), std::nullopt},
        {"server unknown", {0, 0}, {140, 328}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(X11PositionCheck::correction(c.reported, c.before, c.onServer), c.expected);
    }
}

TEST(X11PositionCheck, LaterFollowsOnlyAnUnreportedMove)
{
    struct Case
    {
        const char* name;
        QPoint reported;
        QPoint recorded;
        std::optional<QPoint> onServer;
        std::optional<QPoint> expected;
    };
    const Case cases[] = {
        // The puck shown again: its frame was still in the corner when Qt asked, then went to
        // the puck's place without a word to Qt.
        {"moved on unreported", {0, 0}, {0, 0}, QPoint(162, 205), QPoint(162, 205)},
        {"still where reported", {0, 0}, {0, 0}, QPoint(0, 0), std::nullopt},
        // We moved it since (a drag), or a later report came: the record is not the stale one.
        {"record changed since", {0, 0}, {40, 60}, QPoint(162, 205), std::nullopt},
        {"server unknown", {0, 0}, {0, 0}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(X11PositionCheck::lateCorrection(c.reported, c.recorded, c.onServer), c.expected);
    }
}
