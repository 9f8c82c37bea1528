#pragma once

#include "hub/settings/settingspage.h"
#include "platform/audioinput.h"

#include <QPair>

// The Dictation page: the service note, the language, the microphone, Voice Focus and its
// strength, PII redaction and muting while dictating.
class DictationPanelView : public SettingsPage
{
    Q_OBJECT
public:
    DictationPanelView(HubSession& session, SettingsServices& services, QWidget* parent = nullptr);

    // The built-in languages, then the stored code when it is none of them (by its exact text,
    // named by its trimmed text) unless it is blank.
    [[nodiscard]] static QList<QPair<QString, QString>> languageOptions(const QString& stored);
    // The listed microphones, then the stored one as "Saved mic (not connected)" when unlisted.
    [[nodiscard]] static QList<AudioInputDevice> microphoneOptions(const QList<AudioInputDevice>& microphones,
                                                                   const QString& stored);
    [[nodiscard]] const QList<AudioInputDevice>& microphones() const { return m_microphones; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QList<AudioInputDevice> m_microphones;
};
