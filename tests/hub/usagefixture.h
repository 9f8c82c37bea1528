#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

// The dashboard's times are checked in one fixed zone, set in the process before any date is
// read (ctest's ENVIRONMENT list does not reach the test here).
inline void useNewYorkTime()
{
    qputenv("TZ", QByteArrayLiteral("America/New_York"));
    tzset();
}

// Three days of use ending today, Thursday 15 January 2026, 2 pm in New York: 2, 4 and 8
// words, three sessions (two today, one yesterday evening), two applications today.
inline const char* usageFixture = R"({
  "buckets": {
    "2026-01-13": {"dayKey": "2026-01-13", "keystrokes": 10, "words": 2, "rewriteCounts": {}, "dictationCount": 0,
      "chipAccepts": 0, "chipOffers": 0, "aiLatencyMs": [], "hourlyKeystrokes": [0,0,0,0,0,0,0,0,0,0,10,0,0,0,0,0,0,0,0,0,0,0,0,0],
      "keyCounts": {}, "appKeystrokes": {"Mail": 10}, "chipLabelCounts": {}, "hadActivity": true, "recordBadgeIDs": []},
    "2026-01-14": {"dayKey": "2026-01-14", "keystrokes": 20, "words": 4, "rewriteCounts": {"Fix": 3}, "dictationCount": 0,
      "chipAccepts": 0, "chipOffers": 0, "aiLatencyMs": [], "hourlyKeystrokes": [0,0,0,0,0,0,0,0,0,0,20,0,0,0,0,0,0,0,0,0,0,0,0,0],
      "keyCounts": {}, "appKeystrokes": {"Mail": 20}, "chipLabelCounts": {}, "hadActivity": true, "recordBadgeIDs": []},
    "2026-01-15": {"dayKey": "2026-01-15", "keystrokes": 400, "words": 8, "rewriteCounts": {"Fix": 1}, "dictationCount": 2,
      "chipAccepts": 3, "chipOffers": 9, "aiLatencyMs": [], "hourlyKeystrokes": [0,0,0,0,0,0,0,0,0,100,0,0,0,0,300,0,0,0,0,0,0,0,0,0],
      "keyCounts": {}, "appKeystrokes": {"TextEdit": 300, "Mail": 100},
      "chipLabelCounts": {"hello": 5, "there": 4, "world": 2}, "hadActivity": true, "recordBadgeIDs": [],
      "keystrokesSaved": 40, "peakWPM": 52}
  },
  "sessions": [
    {"id": "6F1B2C3D-0000-4000-8000-000000000001", "endedAt": 790200420, "appDisplayName": "Mail", "keystrokeCount": 100, "kind": "ai"},
    {"id": "6F1B2C3D-0000-4000-8000-000000000002", "endedAt": 790178700, "appDisplayName": "TextEdit", "keystrokeCount": 1, "kind": "typing"},
    {"id": "6F1B2C3D-0000-4000-8000-000000000003", "endedAt": 790122600, "appDisplayName": "Terminal", "keystrokeCount": 20, "kind": "dictation"}
  ],
  "bestStreak": 3,
  "lifetimeWords": 14,
  "lifetimeTypedWords": 1200,
  "lifetimeTypingSeconds": 1800,
  "lifetimeKeystrokesSaved": 1250
})";
