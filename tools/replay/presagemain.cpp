// murnavel-replay-presage: replays a plain-text file through Presage's smoothed n-gram predictor
// under the same rules as murnavel-replay, for comparison (bench/presage/run.sh builds the
// database and runs both).
//
//   murnavel-replay-presage --database NGRAMS.db --text TEXT.txt [--chips N]

#include "presagesuggester.h"
#include "replay.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>
#include <stdexcept>

// Exit status 2 means the arguments or the text could not be used, 1 means that Presage or its
// setup failed, and 0 means that the summary was printed.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Replays a text through Presage."));
    parser.addHelpOption();
    const QCommandLineOption database(QStringLiteral("database"), QStringLiteral("Presage n-gram database (sqlite)."), QStringLiteral("file"));
    const QCommandLineOption text(QStringLiteral("text"), QStringLiteral("Text to type, one sentence per line."), QStringLiteral("file"));
    const QCommandLineOption chips(QStringLiteral("chips"), QStringLiteral("Suggestions looked at (default 5)."), QStringLiteral("n"), QStringLiteral("5"));
    parser.addOptions({database, text, chips});
    parser.process(app);

    // No success flag is needed: toInt() gives 0 for text that is not a number, and the check for
    // less than 1 rejects it.
    const int chipCount = parser.value(chips).toInt();
    QStringList lines;
    // The tests run from left to right, so the text file is read only after both options are known
    // to be set and the chip count is valid.
    if (!parser.isSet(database) || !parser.isSet(text) || chipCount < 1 || !readReplayLines(parser.value(text), lines)) {
        std::fprintf(stderr, "murnavel-replay-presage: --database and a readable --text are required\n");
        return 2;
    }
    try {
        // The same count sets how many suggestions Presage is configured to give and how many the
        // replay asks for, so the two limits agree.
        PresageSuggester suggester(parser.value(database), chipCount);
        // The replay finishes before anything is printed, so an exception halfway leaves standard
        // output empty.
        std::printf("%s\n", qPrintable(replay(lines, suggester, chipCount).summaryLine()));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "murnavel-replay-presage: %s\n", error.what());
        return 1;
    }
    return 0;
}
