#pragma once

#include <QString>

// What the keyboard tells the user about dictation and where its audio goes. Dictation is tap
// to start, tap to stop; audio leaves the machine only while it records, to the provider of the
// engine the dictation will use: with the user's own key straight to that provider, else
// through the Murnavel cloud.
namespace DictationWording {

// The dictation chip's tooltip; `usesPersonalKey` for the engine the next dictation uses.
[[nodiscard]] inline QString chipToolTip(bool usesPersonalKey)
{
    return usesPersonalKey
        ? QStringLiteral("Tap once to start dictation, tap again to stop and transcribe (your own transcription "
                         "key). Click the target field first if the keyboard has focus.")
        : QStringLiteral("Tap once to start dictation, tap again to stop and transcribe (Murnavel cloud). Click "
                         "the target field first if the keyboard has focus.");
}

// The microphone notice of the keyboard panel.
[[nodiscard]] inline QString microphoneNoticeTitle()
{
    return QStringLiteral("Dictation needs microphone access");
}

[[nodiscard]] inline QString microphoneNoticeDetail()
{
    return QStringLiteral("You may be asked for the microphone the first time you tap Dictate — audio is only "
                          "sent while dictation is recording: tap once to start, tap again to stop.");
}

} // namespace DictationWording
