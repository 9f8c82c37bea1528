#pragma once

struct ShellHooks;
class UserPreferences;

// Gives the shell its panel editor: each opening after a close builds a fresh editor over the
// shared panel store; the shell keeps one while its window is open.
void installPanelEditor(ShellHooks& hooks, UserPreferences& preferences);
