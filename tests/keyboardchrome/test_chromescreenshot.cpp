#include "keyboard/chrome/aichiprowview.h"
#include "keyboard/chrome/aicontextheaderview.h"
#include "keyboard/chrome/arrowclusterview.h"
#include "recordingchromesession.h"
#include "settings/designtokens.h"

#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// The panel's surface behind the chrome, as the keyboard panel paints it.
class Surface final : public QWidget
{
public:
    explicit Surface(QColor colour) : m_colour(std::move(colour)) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_colour);
        p.drawRoundedRect(QRectF(rect()), 16, 16);
    }

private:
    QColor m_colour;
};

} // namespace

// The chrome as it sits at the top of the keyboard: header bar, then the AI chip row with a
// copied message ready for Reply and the reply hint showing. With MURNAVEL_CHROME_SCREENSHOT set
// to a path the picture is also written there (docs/keyboard-chrome.png is made this way).
TEST(ChromeScreenshot, HeaderAndChipRow)
{
    RecordingChromeSession session;
    session.clipboardText = true;
    session.preview = QStringLiteral("Are we still on for lunch tomorrow?");
    Surface panel(DesignTokens::palette(ThemePreset::paperInk, session.prefs).panelSurface);
    panel.resize(980, 190);
    auto* column = new QVBoxLayout(&panel);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(10);
    auto* header = new AIContextHeaderView(session);
    auto* chips = new AIChipRowView(session);
    column->addWidget(header);
    column->addWidget(chips);
    auto* arrows = new ArrowClusterView(session, 5, 10);
    arrows->setFixedSize(120, 52);
    column->addWidget(arrows, 0, Qt::AlignRight);
    column->addStretch(1);
    panel.show();
    chips->showHint(chips->replyHintText(true), QStringLiteral("reply"));

    ASSERT_TRUE(chips->shownHint().has_value());
    const QPixmap picture = panel.grab();
    EXPECT_EQ(picture.size(), QSize(980, 190) * picture.devicePixelRatio());
    const QString path = qEnvironmentVariable("MURNAVEL_CHROME_SCREENSHOT");
    if (!path.isEmpty())
        EXPECT_TRUE(picture.save(path));
}
