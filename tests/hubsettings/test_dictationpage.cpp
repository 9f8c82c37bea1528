/*
 * Builds the dictation page over stored preferences and a fake list of input devices, then works
 * its controls and reads back what was stored. The menus are filled when the page is built, so
 * preferences and devices are set first and a new page is shown to see a later change. A stored
 * value that the offered choices lack gets an entry of its own, so opening the page does not lose
 * it.
 */
#include "hub/kit/hubcontrols.h"
#include "hub/settings/dictationpanelview.h"
#include "settingsfixture.h"

#include <QLabel>

namespace {

class DictationPageTest : public SettingsFixture
{
protected:
    static QStringList entries(QComboBox* menu)
    {
        QStringList texts;
        for (int i = 0; i < menu->count(); ++i)
            texts.append(menu->itemText(i));
        return texts;
    }
};

TEST_F(DictationPageTest, LanguageMenuKeepsAStoredCodeThatIsNotBuiltIn)
{
    const struct
    {
        QString what;
        QString stored;
        // "Chinese" ends the built-in list, so any other last entry is one added for the stored
        // code.
        QString lastEntry;
        QString shown;
    } cases[] = {
        {u"nothing stored"_s, u""_s, u"Chinese"_s, u"Auto-detect"_s},
        {u"built in"_s, u"sv"_s, u"Chinese"_s, u"Swedish"_s},
        {u"regional code"_s, u"pt-BR"_s, u"pt-BR"_s, u"pt-BR"_s},
        {u"leading space"_s, u" de"_s, u"de"_s, u"de"_s},
        {u"spaces only"_s, u"   "_s, u"Chinese"_s, u""_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what.toStdString());
        session.preferences().setElevenLabsSTTLanguageCode(c.stored);
        auto page = show<DictationPanelView>();
        auto* menu = control<QComboBox>(page.get(), u"elevenLabsSTTLanguageCode"_s);
        EXPECT_EQ(menu->itemText(menu->count() - 1), c.lastEntry);
        // The built-in list has 17 entries and a kept code adds one. "pt-BR" therefore gives 18,
        // while "sv" and the three spaces add nothing and give 17.
        EXPECT_EQ(menu->count(), c.lastEntry == u"Chinese" ? 17 : 18);
        // Three spaces are neither the empty value of "Auto-detect" nor a code that gets an entry,
        // so nothing is selected and the text is empty.
        EXPECT_EQ(menu->currentText(), c.shown);
    }
    // The pair holds the stored value with its space, then the trimmed text to show. The menu can
    // so match " de" exactly while it reads "de".
    EXPECT_EQ(DictationPanelView::languageOptions(QStringLiteral(" de")).last(),
              (QPair<QString, QString>(u" de"_s, u"de"_s)));

    session.preferences().setElevenLabsSTTLanguageCode(QString());
    auto page = show<DictationPanelView>();
    auto* menu = control<QComboBox>(page.get(), u"elevenLabsSTTLanguageCode"_s);
    choose(menu, u"Swedish"_s);
    EXPECT_EQ(stored(u"elevenLabsSTTLanguageCode"_s).toString(), QStringLiteral("sv"));
    choose(menu, u"Auto-detect"_s);
    // A null QString equals an empty one, so this accepts an empty stored value as well as none.
    EXPECT_EQ(stored(u"elevenLabsSTTLanguageCode"_s).toString(), QString());
}

TEST_F(DictationPageTest, MicrophoneMenuShowsASavedMicThatIsNotConnected)
{
    session.preferences().setDictationInputDeviceUID(QStringLiteral("usb-123"));
    services.devices = {{QStringLiteral("built-in"), QStringLiteral("Built-in Microphone")}};
    auto page = show<DictationPanelView>();
    auto* menu = control<QComboBox>(page.get(), u"dictationInputDeviceUID"_s);
    EXPECT_EQ(entries(menu), QStringList({u"System default"_s, u"Built-in Microphone"_s, u"Saved mic (not connected)"_s}));
    EXPECT_EQ(menu->currentText(), QStringLiteral("Saved mic (not connected)"));

    // Plugged in again and the page shown anew: its own name.
    services.devices.append({QStringLiteral("usb-123"), QStringLiteral("USB Headset")});
    EXPECT_EQ(entries(menu).last(), QStringLiteral("Saved mic (not connected)"));
    page = show<DictationPanelView>();
    menu = control<QComboBox>(page.get(), u"dictationInputDeviceUID"_s);
    EXPECT_EQ(menu->currentText(), QStringLiteral("USB Headset"));
    choose(menu, u"System default"_s);
    EXPECT_EQ(stored(u"dictationInputDeviceUID"_s).toString(), QString());

    services.devices.clear();
    page = show<DictationPanelView>();
    // The saved microphone was cleared above by choosing the default, so no entry stands in for it
    // and the default is alone.
    EXPECT_EQ(entries(control<QComboBox>(page.get(), u"dictationInputDeviceUID"_s)), QStringList({u"System default"_s}));
}

TEST_F(DictationPageTest, VoiceFocusStrengthFollowsTheMode)
{
    auto page = show<DictationPanelView>();
    auto* strength = control<QSlider>(page.get(), u"assemblyAIVoiceFocusThreshold"_s);
    // The slider sits in a container inside the row, which makes the row its grandparent. If that
    // nesting changes, the cast gives null and the checks on the row crash.
    auto* row = qobject_cast<HubSettingRow*>(strength->parentWidget()->parentWidget());
    EXPECT_FALSE(strength->isEnabled());
    EXPECT_EQ(row->descriptionLabel()->text(), QStringLiteral("Off"));
    choose(control<QComboBox>(page.get(), u"assemblyAIVoiceFocus"_s), u"Near-field (headset, close mic)"_s);
    EXPECT_EQ(stored(u"assemblyAIVoiceFocus"_s).toString(), QStringLiteral("near-field"));
    EXPECT_TRUE(strength->isEnabled());
    EXPECT_FALSE(row->descriptionLabel()->isVisibleTo(row));
    EXPECT_EQ(strength->value(), 14);   // 0.7 in steps of 0.05
    QTest::keyClick(strength, Qt::Key_Right);
    // One key press moves the slider from 14 to 15, and 15 times 0.05 is 0.75. The comparison
    // allows for rounding in that product.
    EXPECT_DOUBLE_EQ(stored(u"assemblyAIVoiceFocusThreshold"_s).toDouble(), 0.75);

    auto* mute = control<HubToggle>(page.get(), u"pauseMediaDuringDictation"_s);
    // This switch starts on, so its click stores false. The redaction switch below goes from off
    // to on.
    EXPECT_TRUE(mute->isChecked());
    click(mute);
    EXPECT_FALSE(stored(u"pauseMediaDuringDictation"_s).toBool());
    click(control<HubToggle>(page.get(), u"assemblyAIRedactPII"_s));
    EXPECT_TRUE(stored(u"assemblyAIRedactPII"_s).toBool());
}

} // namespace
