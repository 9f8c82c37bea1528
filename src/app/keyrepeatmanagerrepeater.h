#pragma once

#include "keyboard/keyrepeater.h"

// The keyboard's key repeat over the input layer's KeyRepeatManager (held left mouse button).
[[nodiscard]] KeyRepeaterFactory keyRepeatManagerFactory();
