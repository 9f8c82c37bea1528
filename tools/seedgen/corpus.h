#pragma once

#include <QString>
#include <QStringList>

// Sentences of training or test text, one plain-text sentence each.
namespace corpus {

// The Brown corpus in its tagged form ("word/tag" tokens, one sentence per line), reading only
// the files of the given categories (letters a to j, e.g. "abcdefghij"). Files whose two-digit number
// is a multiple of `holdOutEvery` (0: none) go to `heldOut` instead of `training`.
bool readBrown(const QString& folder, const QString& categories, int holdOutEvery, QStringList& training,
    QStringList& heldOut, QString& error);

// A plain-text file, one sentence per line; blank lines are skipped.
bool readPlainText(const QString& path, QStringList& sentences, QString& error);

bool writeLines(const QString& path, const QStringList& lines, QString& error);

// Joins the words of a tagged sentence back into plain text.
QString detokenize(const QStringList& words);

} // namespace corpus
