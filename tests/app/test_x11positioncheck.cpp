// Qt's record of where a window sits is set back only when the X server contradicts a reported
// move and still has the window where it was before.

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
