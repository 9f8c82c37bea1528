#include "support/fakes/platform/fakepasteboard.h"
#include "platform/linux/qtpasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// The test main runs a QApplication on the offscreen platform, whose clipboard lives in
// this process: enough to check the change counter and the mapping onto QMimeData.
TEST(QtPasteboard, CountsChangesAndMapsItemsOntoMimeData)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    ASSERT_NE(clipboard, nullptr);
    if (QGuiApplication::platformName() != u"offscreen"_s)
        GTEST_SKIP() << "written for the in-process clipboard of the offscreen platform";

    QtPasteboard pasteboard(clipboard);
    const qint64 start = pasteboard.changeCount();

    // Another application copies: the count moves and the content reads back.
    clipboard->setText(u"from elsewhere"_s);
    EXPECT_GT(pasteboard.changeCount(), start);
    EXPECT_EQ(pasteboard.string(), u"from elsewhere"_s);
    EXPECT_TRUE(pasteboard.types().contains(u"text/plain"_s));

    // Our own paste-only write: every type of the item, the marker with empty data.
    PasteboardItem item = PasteboardItem::fromText(u"pasted"_s);
    item.setData(Pasteboard::transientType.toString(), {});
    const qint64 before = pasteboard.changeCount();
    const qint64 after = pasteboard.writeItems({item});
    EXPECT_GT(after, before);
    EXPECT_EQ(pasteboard.changeCount(), after);
    EXPECT_EQ(clipboard->text(), u"pasted"_s);
    EXPECT_TRUE(clipboard->mimeData()->hasFormat(Pasteboard::transientType.toString()));
    const auto items = pasteboard.items();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first().data(Pasteboard::transientType.toString()), QByteArray());

    // A password manager's hint marks the content concealed.
    auto* secret = new QMimeData;
    secret->setText(u"s3cret"_s);
    secret->setData(Pasteboard::passwordManagerHintType.toString(), "secret");
    clipboard->setMimeData(secret);
    EXPECT_TRUE(pasteboard.typesWithMarkers().contains(Pasteboard::concealedType.toString()));

    // The count is unchanged while nothing happens.
    const qint64 settled = pasteboard.changeCount();
    QCoreApplication::processEvents();
    EXPECT_EQ(pasteboard.changeCount(), settled);
    clipboard->clear();
}

TEST(QtPasteboard, AnnouncesEveryChange)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    ASSERT_NE(clipboard, nullptr);
    if (QGuiApplication::platformName() != u"offscreen"_s)
        GTEST_SKIP() << "written for the in-process clipboard of the offscreen platform";

    QtPasteboard pasteboard(clipboard);
    QObject context;
    int heard = 0;
    ASSERT_TRUE(pasteboard.observeChanges(&context, [&heard] { ++heard; }));
    clipboard->setText(u"from elsewhere"_s);
    EXPECT_GE(heard, 1);
    const int before = heard;
    pasteboard.writeItems({PasteboardItem::fromText(u"ours"_s)});
    EXPECT_GT(heard, before);
    clipboard->clear();
}

TEST(FakePasteboard, ReadsAcrossItems)
{
    FakePasteboard pasteboard;
    PasteboardItem image;
    image.setData(u"image/png"_s, "png");
    PasteboardItem text = PasteboardItem::fromText(u"caption"_s);
    text.setData(u"image/png"_s, "other");
    pasteboard.writeItems({image, text});
    EXPECT_EQ(pasteboard.changeCount(), 1);
    EXPECT_EQ(pasteboard.types(), (QStringList{u"image/png"_s, u"text/plain"_s}));
    EXPECT_EQ(pasteboard.data(u"image/png"_s), QByteArray("png"));   // the first item that has it
    EXPECT_EQ(pasteboard.string(), u"caption"_s);

    PasteboardItem hint = PasteboardItem::fromText(u"x"_s);
    hint.setData(Pasteboard::passwordManagerHintType.toString(), "not secret");
    pasteboard.writeItems({hint});
    EXPECT_FALSE(pasteboard.typesWithMarkers().contains(Pasteboard::concealedType.toString()));
}
