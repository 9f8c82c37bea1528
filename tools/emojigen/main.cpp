// emojigen <emoji-test.txt> <emoji-data.json>
//
// Writes one JSON record per fully-qualified emoji of emoji-test.txt:
//   {"name", "unified", "short_name", "short_names", "category", "sort_order"}
// The file's "# group:" lines give the category; sort_order counts within the category in file
// order. Skin-tone variants are left out (the picker shows each emoji once, in its default
// tone), as are the "Component" entries (bare skin tones and hair styles) by having their own
// group. Short names come from the CLDR name: lower case, apostrophes dropped, words joined
// by "_".

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextStream>

#include <cstdio>

namespace {

bool isSkinTone(uint scalar)
{
    return scalar >= 0x1F3FB && scalar <= 0x1F3FF;
}

QString shortName(const QString& name)
{
    QString s = name.toLower();
    s.remove(QChar(u'\'')).remove(QChar(u'\u2019'));
    // Keycaps keep their sign ("keycap_#"), "t-rex" keeps its hyphen.
    static const QRegularExpression separators(QStringLiteral("[^\\p{L}\\p{N}#*+\\-]+"));
    s.replace(separators, QStringLiteral("_"));
    while (s.startsWith(u'_'))
        s.remove(0, 1);
    while (s.endsWith(u'_'))
        s.chop(1);
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: emojigen <emoji-test.txt> <emoji-data.json>\n");
        return 2;
    }
    QFile in(args.at(1));
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "emojigen: cannot read %s\n", qPrintable(args.at(1)));
        return 1;
    }

    // "1F600 ; fully-qualified # 😀 E1.0 grinning face"
    static const QRegularExpression entry(
        QStringLiteral("^([0-9A-Fa-f ]+);\\s*([a-z-]+)\\s*#\\s*\\S+\\s+E\\d+\\.\\d+\\s+(.+)$"));
    QJsonArray records;
    QHash<QString, int> countPerGroup;
    QString group;
    QTextStream text(&in);
    text.setEncoding(QStringConverter::Utf8);
    while (!text.atEnd()) {
        const QString line = text.readLine().trimmed();
        if (line.startsWith(u"# group:")) {
            group = line.mid(8).trimmed();
            continue;
        }
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QRegularExpressionMatch m = entry.match(line);
        if (!m.hasMatch() || m.captured(2) != u"fully-qualified" || group.isEmpty())
            continue;
        const QStringList points = m.captured(1).split(u' ', Qt::SkipEmptyParts);
        bool skinTone = false;
        for (const QString& p : points)
            skinTone = skinTone || isSkinTone(p.toUInt(nullptr, 16));
        if (skinTone)
            continue;
        const QString name = m.captured(3).trimmed();
        const QString shortNm = shortName(name);
        QJsonObject record;
        record.insert(QStringLiteral("name"), name);
        record.insert(QStringLiteral("unified"), points.join(u'-').toUpper());
        record.insert(QStringLiteral("short_name"), shortNm);
        record.insert(QStringLiteral("short_names"), QJsonArray{shortNm});
        record.insert(QStringLiteral("category"), group);
        record.insert(QStringLiteral("sort_order"), ++countPerGroup[group]);
        records.append(record);
    }
    if (records.isEmpty()) {
        std::fprintf(stderr, "emojigen: no emoji found in %s\n", qPrintable(args.at(1)));
        return 1;
    }

    QSaveFile out(args.at(2));
    if (!out.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "emojigen: cannot write %s\n", qPrintable(args.at(2)));
        return 1;
    }
    out.write(QJsonDocument(records).toJson(QJsonDocument::Compact));
    return out.commit() ? 0 : 1;
}
