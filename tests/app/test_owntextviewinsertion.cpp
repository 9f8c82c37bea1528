/*
 * Installs the text hooks into a DictationServices and calls them on real Qt widgets. One hook
 * reads the text before the selection, the other writes over the selection. Accepted writes come
 * first, then refusals, and the last check shows that the refusals changed nothing in the line.
 */
#include "app/owntextviewinsertion.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

TEST(OwnTextViewInsertion, WritesOverTheSelectionOfAShownEditableField)
{
    MurnavelController::DictationServices services;
    installOwnTextViewInsertion(services);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* line = new QLineEdit(QStringLiteral("Hello there"));
    auto* plain = new QPlainTextEdit(QStringLiteral("Dear Ann,\n"));
    layout->addWidget(line);
    layout->addWidget(plain);
    QObject notAView;

    // Index 6 for 5 characters selects "there", so "Hello " comes before it and "world" replaces
    // only that word.
    line->setSelection(6, 5);
    window.show();
    EXPECT_EQ(services.ownTextBeforeSelection(line), QStringLiteral("Hello "));
    EXPECT_TRUE(services.insertIntoOwnTextView(line, QStringLiteral("world")));
    EXPECT_EQ(line->text(), QStringLiteral("Hello world"));

    plain->moveCursor(QTextCursor::End);
    EXPECT_EQ(services.ownTextBeforeSelection(plain), QStringLiteral("Dear Ann,\n"));
    EXPECT_TRUE(services.insertIntoOwnTextView(plain, QStringLiteral("Thanks")));
    EXPECT_EQ(plain->toPlainText(), QStringLiteral("Dear Ann,\nThanks"));

    // Password mode and read-only are each undone before the next check, so one cause alone
    // explains each refusal.
    line->setEchoMode(QLineEdit::Password);
    EXPECT_FALSE(services.insertIntoOwnTextView(line, QStringLiteral("!")));
    line->setEchoMode(QLineEdit::Normal);
    line->setReadOnly(true);
    EXPECT_FALSE(services.insertIntoOwnTextView(line, QStringLiteral("!")));
    line->setReadOnly(false);
    window.hide();
    EXPECT_FALSE(services.insertIntoOwnTextView(line, QStringLiteral("!")));
    EXPECT_FALSE(services.insertIntoOwnTextView(&notAView, QStringLiteral("!")));
    EXPECT_EQ(services.ownTextBeforeSelection(&notAView), std::nullopt);
    EXPECT_EQ(line->text(), QStringLiteral("Hello world"));
}
