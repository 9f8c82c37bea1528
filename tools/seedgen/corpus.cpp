/*
 * Turns tagged corpus files or plain text into lists of sentences, and writes such lists to disk.
 * readBrown() strips the tags and lets detokenize() restore the spacing. Both readers append to
 * the caller's lists, so sources can be combined, and sentences read before a failure stay there.
 * Failures return false with a message in error.
 */
#include "corpus.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextStream>

namespace corpus {

QString detokenize(const QStringList& words)
{
    static const QStringList noSpaceBefore{QStringLiteral("."), QStringLiteral(","), QStringLiteral(";"),
        QStringLiteral(":"), QStringLiteral("!"), QStringLiteral("?"), QStringLiteral(")"), QStringLiteral("''")};
    QString out;
    // Starts true so that the text has no leading space. The tokens `` Hello , '' he said . become
    // "Hello," he said. with the opening quote glued to the next word and the closing one to the
    // comma.
    bool glueNext = true;
    for (const QString& w : words) {
        const bool openQuote = w == u"``";
        const bool closeQuote = w == u"''";
        if (!glueNext && !noSpaceBefore.contains(w))
            out += u' ';
        out += (openQuote || closeQuote) ? QStringLiteral("\"") : w;
        glueNext = openQuote || w == u"(";
    }
    return out;
}

bool readBrown(const QString& folder, const QString& categories, int holdOutEvery, QStringList& training,
    QStringList& heldOut, QString& error)
{
    // Categories K to R stay unread: they are the text no seed has seen, kept for evaluation.
    static const QRegularExpression name(QStringLiteral("^c([a-j])(\\d\\d)$"));
    // Checked before any file is opened, so one wrong letter fails the whole call. Capitals are
    // refused too.
    for (const QChar c : categories) {
        if (c < u'a' || c > u'j') {
            error = QStringLiteral("only Brown categories a to j can be read, not ") + c;
            return false;
        }
    }
    const QDir dir(folder);
    // Sorting by name keeps the order of the sentences the same from run to run.
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    int used = 0;
    for (const QString& file : files) {
        const auto m = name.match(file);
        // Other files in the folder are passed over without an error.
        if (!m.hasMatch() || !categories.contains(m.captured(1)))
            continue;
        QFile f(dir.filePath(file));
        if (!f.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("cannot read ") + f.fileName();
            return false;
        }
        ++used;
        // With 5, the files numbered 05, 10, 15 and so on are held out. The test for a positive
        // value comes first because a remainder by 0 is undefined.
        const bool held = holdOutEvery > 0 && m.captured(2).toInt() % holdOutEvery == 0;
        QTextStream in(&f);
        while (!in.atEnd()) {
            const QString line = in.readLine().trimmed();
            if (line.isEmpty())
                continue;
            QStringList words;
            for (const QString& tagged : line.split(u' ', Qt::SkipEmptyParts)) {
                // The last slash separates the tag, as a word may contain one itself: "1/2/cd"
                // gives "1/2". A token without a slash, or with its only slash in front, stays
                // whole.
                const qsizetype slash = tagged.lastIndexOf(u'/');
                words.append(slash > 0 ? tagged.left(slash) : tagged);
            }
            (held ? heldOut : training).append(detokenize(words));
        }
    }
    // Held-out files count as used, so a call can succeed and still add nothing to training.
    if (used == 0) {
        error = QStringLiteral("no corpus files of categories ") + categories + QStringLiteral(" in ") + folder;
        return false;
    }
    return true;
}

bool readPlainText(const QString& path, QStringList& sentences, QString& error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read ") + path;
        return false;
    }
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (!line.isEmpty())
            sentences.append(line);
    }
    return true;
}

bool writeLines(const QString& path, const QStringList& lines, QString& error)
{
    // The target is replaced only on commit(), so a failed write leaves the old file in place.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("cannot write ") + path;
        return false;
    }
    f.write((lines.join(u'\n') + u'\n').toUtf8());
    // commit() also fails when an earlier write did, which is why the result of write() is not
    // looked at. An empty list gives a file with a single newline.
    if (!f.commit()) {
        error = QStringLiteral("cannot write ") + path;
        return false;
    }
    return true;
}

} // namespace corpus
