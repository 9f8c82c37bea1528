#pragma once

#include "typing/controllerdictationinsert.h"

// Lets dictation write into a text widget of our own windows (a line edit, text edit or plain
// text edit): its text before the selection, and an insertion over the selection that takes
// only a shown, editable widget.
void installOwnTextViewInsertion(MurnavelController::DictationServices& services);
