#pragma once

#include "panels/panelcollection.h"

#include <QByteArray>

#include <optional>

// The JSON form of "custom-panels.json".
//
// The writer is compact, writes UUIDs in upper case and leaves absent optional values out
// (never null). The reader is lenient: a missing, null or unreadable value takes its default,
// an unreadable panel, key or group is skipped on its own and an unreadable action becomes
// `none`; only bytes that are not JSON, or whose top level is not an object, fail as a whole.
// Integers are read exactly: a fraction or a number outside the field's range is unreadable,
// and chord flags keep all 64 bits.
namespace PanelsFile {

// None only when the text cannot be encoded (never for text that came from a QString).
[[nodiscard]] std::optional<QByteArray> encode(const PanelCollection& collection);
[[nodiscard]] std::optional<PanelCollection> decode(const QByteArray& bytes);

// Whether the reader skipped anything: the file's "panels", "buttons" and "groups" arrays
// hold more elements than were read, "panels" (or a panel's "buttons" or "groups") is not an
// array, or nothing at all was read from a non-empty object with "panels".
[[nodiscard]] bool decodingDropped(const QByteArray& raw, const PanelCollection& decoded);

} // namespace PanelsFile
