#pragma once

class SpellChecker;

// The installed spell checker, or null when none is: the dictionary then teaches nothing
// and treats every word as known, as a checker without a dictionary would.
[[nodiscard]] SpellChecker* installedSpellChecker();
