/*
 * Builds the settings page for dictation: language and microphone, then noise reduction, redaction
 * and muting. The controls are bound to preferences, so a choice is written through its binding
 * and no separate save step exists here. The language and microphone menus get their items from
 * functions that read the stored preference when called, which lets a stored value outside the
 * known list still have an entry. The microphone list is not available during construction;
 * showEvent() fetches it and then refreshes the page.
 */
#include "hub/settings/dictationpanelview.h"

#include "hub/settings/settingsservices.h"
#include "settings/preferenceenums.h"

#include <QLabel>
#include <QShowEvent>
#include <QSlider>

namespace {

// Pairs of code and display name, built once and shared by reference. Their order here is their
// order in the menu.
const QList<QPair<QString, QString>>& builtInLanguages()
{
    static const QList<QPair<QString, QString>> languages{
        {QStringLiteral("en"), QStringLiteral("English")},   {QStringLiteral("es"), QStringLiteral("Spanish")},
        {QStringLiteral("fr"), QStringLiteral("French")},    {QStringLiteral("de"), QStringLiteral("German")},
        {QStringLiteral("it"), QStringLiteral("Italian")},   {QStringLiteral("pt"), QStringLiteral("Portuguese")},
        {QStringLiteral("nl"), QStringLiteral("Dutch")},     {QStringLiteral("pl"), QStringLiteral("Polish")},
        {QStringLiteral("sv"), QStringLiteral("Swedish")},   {QStringLiteral("ru"), QStringLiteral("Russian")},
        {QStringLiteral("uk"), QStringLiteral("Ukrainian")}, {QStringLiteral("tr"), QStringLiteral("Turkish")},
        {QStringLiteral("hi"), QStringLiteral("Hindi")},     {QStringLiteral("ja"), QStringLiteral("Japanese")},
        {QStringLiteral("ko"), QStringLiteral("Korean")},    {QStringLiteral("zh"), QStringLiteral("Chinese")},
    };
    return languages;
}

} // namespace

// Works on a copy of the shared list, so an added entry lasts only for this call. The extra entry
// keeps the untrimmed code as its value, so choosing it writes back exactly what was stored:
// "pt-BR" adds {"pt-BR", "pt-BR"}, while " en " adds {" en ", "en"} beside the built-in English.
QList<QPair<QString, QString>> DictationPanelView::languageOptions(const QString& stored)
{
    QList<QPair<QString, QString>> options = builtInLanguages();
    const QString trimmed = stored.trimmed();
    if (trimmed.isEmpty())
        return options;
    // Compares the untrimmed text, so a code with surrounding spaces does not count as built in.
    for (const auto& [code, name] : options)
        if (code == stored)
            return options;
    options.append({stored, trimmed});
    return options;
}

// Devices are matched by uid, not by name, so two microphones with the same name stay distinct.
// The result is never written back to m_microphones, which keeps the placeholder out of the list
// of real devices.
QList<AudioInputDevice> DictationPanelView::microphoneOptions(const QList<AudioInputDevice>& microphones,
                                                              const QString& stored)
{
    // An empty uid stands for the system default, an item the menu adds itself.
    if (stored.isEmpty())
        return microphones;
    for (const AudioInputDevice& device : microphones)
        if (device.uid == stored)
            return microphones;
    QList<AudioInputDevice> options = microphones;
    options.append({stored, QStringLiteral("Saved mic (not connected)")});
    return options;
}

DictationPanelView::DictationPanelView(HubSession& session, SettingsServices& services, QWidget* parent)
    : SettingsPage(session, services, parent)
{
    const SettingsBindings b = bindings();

    column()->addWidget(new HubGroupLabel(QStringLiteral("Transcription")));
    // This row is given no control; it only informs.
    auto* service = new HubSettingRow(
        QStringLiteral("Service"), QStringLiteral("Murnavel Cloud"),
        QStringLiteral("Dictates through the Murnavel cloud, switching to a backup service automatically if the first "
                       "one fails. Needs internet — failed takes stay in Transcripts so you can retry."),
        nullptr);
    auto* language = boundMenu<QString>(
        this,
        [this] {
            // An empty code means auto-detection. The pairs from languageOptions() are code first,
            // the menu items label first, hence the swapped order in the loop.
            QList<MenuItem<QString>> items{{QStringLiteral("Auto-detect"), QString()}};
            for (const auto& [code, name] : languageOptions(preferences().elevenLabsSTTLanguageCode()))
                items.append({name, code});
            return items;
        },
        b.prefBinding(&UserPreferences::elevenLabsSTTLanguageCode, &UserPreferences::setElevenLabsSTTLanguageCode), 180,
        QStringLiteral("Language"));
    // The object name equals the name of the preference's getter, as for the other bound controls
    // on this page; renaming one breaks lookups by object name.
    language->setObjectName(QStringLiteral("elevenLabsSTTLanguageCode"));
    auto* microphone = boundMenu<QString>(
        this,
        [this] {
            // Reads m_microphones at the time of the call. Until the first showEvent() fills that
            // list, a stored uid counts as unlisted and appears as the saved microphone that is
            // not connected.
            QList<MenuItem<QString>> items{{QStringLiteral("System default"), QString()}};
            for (const AudioInputDevice& device : microphoneOptions(m_microphones, preferences().dictationInputDeviceUID()))
                items.append({device.name, device.uid});
            return items;
        },
        b.prefBinding(&UserPreferences::dictationInputDeviceUID, &UserPreferences::setDictationInputDeviceUID), 180,
        QStringLiteral("Microphone"));
    microphone->setObjectName(QStringLiteral("dictationInputDeviceUID"));
    column()->addWidget(settingsGroup(
        {service,
         new HubSettingRow(QStringLiteral("Language"), QStringLiteral("The language you speak"),
                           QStringLiteral("Auto-detect works for most people. Pick your language if short dictations "
                                          "come out in the wrong one."),
                           language),
         new HubSettingRow(QStringLiteral("Microphone"), QStringLiteral("Used for dictation"), std::nullopt, microphone)}));

    column()->addWidget(new HubGroupLabel(QStringLiteral("Audio quality")));
    // These choices do not depend on stored data or hardware, so a fixed list is enough here.
    auto* focus = boundMenu<AssemblyAIVoiceFocusMode>(
        this,
        fixedItems<AssemblyAIVoiceFocusMode>(
            {{QStringLiteral("Off"), AssemblyAIVoiceFocusMode::off},
             {QStringLiteral("Near-field (headset, close mic)"), AssemblyAIVoiceFocusMode::nearField},
             {QStringLiteral("Far-field (laptop mic, noisy room)"), AssemblyAIVoiceFocusMode::farField}}),
        b.prefBinding(&UserPreferences::assemblyAIVoiceFocus, &UserPreferences::setAssemblyAIVoiceFocus), 180,
        QStringLiteral("Voice Focus"));
    focus->setObjectName(QStringLiteral("assemblyAIVoiceFocus"));
    // The slider runs from 0 to 1 in steps of 0.05, that is 20 steps. Its value text is empty and
    // the value label is hidden below, so the strength is shown by the slider's position alone.
    const BoundSlider strength = boundSlider(
        this,
        b.prefBinding(&UserPreferences::assemblyAIVoiceFocusThreshold, &UserPreferences::setAssemblyAIVoiceFocusThreshold),
        0, 1, 0.05, 160, [] { return QString(); }, 0, QStringLiteral("Voice Focus strength"));
    strength.slider->setObjectName(QStringLiteral("assemblyAIVoiceFocusThreshold"));
    strength.valueLabel->hide();
    auto* strengthRow = new HubSettingRow(QStringLiteral("Voice Focus strength"), QString(), std::nullopt, strength.widget);
    QSlider* strengthSlider = strength.slider;
    // The strength row depends on a different preference, the Voice Focus mode, so its own binding
    // cannot keep it up to date; this step runs with the page's refresh. When the mode is off, the
    // row reads "Off" and the slider is disabled, but the stored strength is not touched and
    // applies again when a mode is chosen.
    onRefresh([this, strengthRow, strengthSlider] {
        const bool off = preferences().assemblyAIVoiceFocus() == AssemblyAIVoiceFocusMode::off;
        strengthRow->descriptionLabel()->setText(off ? QStringLiteral("Off") : QString());
        // Hidden when there is nothing to say, so that the empty description takes up no line in
        // the row.
        strengthRow->descriptionLabel()->setVisible(off);
        strengthSlider->setEnabled(!off);
    });
    auto* pii = boundToggle(this, b.prefBinding(&UserPreferences::assemblyAIRedactPII, &UserPreferences::setAssemblyAIRedactPII),
                            QStringLiteral("PII redaction"));
    pii->setObjectName(QStringLiteral("assemblyAIRedactPII"));
    auto* mute = boundToggle(
        this, b.prefBinding(&UserPreferences::pauseMediaDuringDictation, &UserPreferences::setPauseMediaDuringDictation),
        QStringLiteral("Mute audio while dictating"));
    mute->setObjectName(QStringLiteral("pauseMediaDuringDictation"));
    column()->addWidget(settingsGroup(
        {new HubSettingRow(QStringLiteral("Voice Focus"), QStringLiteral("Cut background noise"),
                           QStringLiteral("Near-field for a headset or close mic; far-field for a laptop mic or noisy room."),
                           focus),
         strengthRow,
         new HubSettingRow(QStringLiteral("PII redaction"), QStringLiteral("Hide names, numbers, addresses"),
                           QStringLiteral("Not applied if dictation switches to the backup service."), pii),
         new HubSettingRow(QStringLiteral("Mute audio while dictating"), QStringLiteral("Mute system audio, then restore"),
                           QStringLiteral("Mutes music players, browser tabs, and anything else playing, then restores "
                                          "the output as it was."),
                           mute)}));
}

void DictationPanelView::showEvent(QShowEvent* event)
{
    SettingsPage::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored. The page itself was not opened then, so the devices are not listed again.
    if (event->spontaneous())
        return;
    // Must come before refresh(), because the microphone menu builds its items from this list.
    // Opening the page again picks up devices connected or removed in the meantime.
    m_microphones = services().audioInputDevices();
    refresh();
}
