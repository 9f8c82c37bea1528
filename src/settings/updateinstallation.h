#pragma once

#include <QString>

#include <optional>

// An installation that updates itself. Its folder holds one whole installation tree per version
// and a link naming the one in use:
//
//   <root>/versions/<version>/bin/murnavel   (and the rest of what `cmake --install` writes)
//   <root>/current -> versions/<version>
//   <root>/.staging/                          (downloads and unpacked trees on their way in)
//
// and the program is started as <root>/current/bin/murnavel (scripts/run.sh links
// ~/.local/bin/murnavel there). Installing a staged tree renames it into versions/ and then
// replaces "current" by renaming a fresh link over it. Each rename is atomic and the tree is
// on the disk before the second one, so a crash at any point leaves "current" naming either
// the old tree or the new one, each whole.
class UpdateInstallation
{
public:
    // Why a program's installation does not update itself: the program's folder is not the
    // user's to write (a system package under /usr), or it is but not in the form above (a
    // build tree, a plain copy).
    enum class WhyNot { notWritable, notLaidOut };

    // The installation the program at `programPath` runs from, when it has that form and the
    // user may write it; otherwise none, and `whyNot` says why.
    [[nodiscard]] static std::optional<UpdateInstallation> locate(const QString& programPath, WhyNot* whyNot = nullptr);

    [[nodiscard]] const QString& root() const { return m_root; }
    [[nodiscard]] QString stagingFolder() const;
    // The program to start after an installation: through "current", so the newest.
    [[nodiscard]] QString program() const;
    // The version folder "current" names now.
    [[nodiscard]] QString currentVersionFolder() const;

    // Moves the unpacked tree `staged` (inside stagingFolder()) in as `version` and makes it
    // current; false with `reason` when nothing changed. Older trees other than the one just
    // replaced are removed afterwards.
    [[nodiscard]] bool install(const QString& staged, const QString& version, QString& reason) const;

private:
    explicit UpdateInstallation(QString root) : m_root(std::move(root)) {}
    QString m_root;
};
