/*
 * Helpers with which the panel tests build keys, groups and panels from small numbers. The same
 * number gives the same id on every call, so a test can look an item up without keeping the object
 * it built.
 */
#pragma once

#include "panels/custompanel.h"
#include "panels/panelcollection.h"
#include "support/testplatform.h"

#include <QFile>
#include <QUuid>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

using namespace Qt::StringLiterals;

// Readable failure messages for the Qt values the panel tests compare.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
// GoogleTest finds PrintTo by the argument's type, so these overloads stand in the global
// namespace beside the Qt classes.
inline void PrintTo(const QUuid& id, std::ostream* os) { *os << id.toString(QUuid::WithoutBraces).toStdString(); }

namespace panelstest {

// A fixture of tests/panels/fixtures.
inline QByteArray fixture(const QString& name)
{
    // The :/ prefix reads from the Qt resources built into the program, so the working directory
    // does not matter.
    QFile file(u":/panels/fixtures/"_s + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

// Readable, distinct ids: keys "A…0n", groups "B…0n", panels "C…0n" (n in hex).
inline QUuid keyID(int n) { return QUuid::fromString(u"A0000000-0000-4000-8000-%1"_s.arg(n, 12, 16, QLatin1Char('0'))); }
// The number fills the last 12 digits in hex: 10 ends in 00000000000a.
inline QUuid groupID(int n) { return QUuid::fromString(u"B0000000-0000-4000-8000-%1"_s.arg(n, 12, 16, QLatin1Char('0'))); }
inline QUuid panelID(int n) { return QUuid::fromString(u"C0000000-0000-4000-8000-%1"_s.arg(n, 12, 16, QLatin1Char('0'))); }

// The name is the number as text, and the action keeps its default.
inline PanelButton key(int n, GridRect frame, std::optional<QUuid> group = std::nullopt)
{
    PanelButton b;
    b.id = keyID(n);
    b.frame = frame;
    b.style.name = QString::number(n);
    b.groupID = group;
    return b;
}

inline PanelGroup group(int n, std::optional<QUuid> parent = std::nullopt)
{
    return PanelGroup{groupID(n), u"G"_s + QString::number(n), std::nullopt, parent};
}

inline CustomPanel floatingPanel(int n, QList<PanelButton> buttons = {}, QList<PanelGroup> groups = {})
{
    CustomPanel p;
    p.id = panelID(n);
    p.name = u"Panel "_s + QString::number(n);
    p.buttons = std::move(buttons);
    p.groups = std::move(groups);
    return p;
}

} // namespace panelstest
