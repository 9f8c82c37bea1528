#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// Configuration values by name (personal API keys, engine and model overrides, developer
// aids): the process environment first, then a developer file of name=value lines.
//
// The file is the path in $MURNAVEL_ENV_FILE, else ~/.murnavel/dev.env; the first one that
// reads as UTF-8 is loaded once, on first need. Its values can be personal keys, so they are
// never logged.
namespace DevEnvFile {

// The first non-empty environment value of any name, in order; else the first non-empty file
// value of any name, in order; else none. An empty list gives none and reads no file.
[[nodiscard]] std::optional<QString> resolve(const QStringList& names);

// Path of the file the values came from; none when no candidate could be read (or before the
// first load).
[[nodiscard]] std::optional<QString> loadedPath();

[[nodiscard]] QHash<QString, QString> parse(const QString& text);
[[nodiscard]] QStringList candidatePaths();
// Reads the first readable candidate; sets loadedPath.
[[nodiscard]] QHash<QString, QString> load();

// Forgets the loaded file so the next need loads again. Tests only.
void resetForTesting();

} // namespace DevEnvFile
