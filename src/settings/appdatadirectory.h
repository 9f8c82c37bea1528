#pragma once

#include <QString>

// The one folder in which every file-backed store keeps its files.
//
// Normally "Murnavel" in the user's data folder ($XDG_DATA_HOME). $MURNAVEL_DATA_DIR replaces
// it (tests, portable runs); under the unit-test runner marker "XCTestConfigurationFilePath"
// it is "MurnavelTests" in the temporary folder. Chosen and created on first use, then fixed
// for the life of the process; a folder that cannot be created is left for the stores to meet
// when they write.
namespace AppDataDirectory {

[[nodiscard]] QString path();
// A file or folder name inside the data folder.
[[nodiscard]] QString filePath(const QString& name);

// Forgets the chosen folder so the next use chooses again. Tests only.
void resetForTesting();

} // namespace AppDataDirectory
