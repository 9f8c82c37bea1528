/*
 * Looks up configuration by name, first in the process environment and then in a parsed file that
 * is kept in memory. resolve drives the rest: on its first need of the file it calls load, which
 * tries candidatePaths in turn and hands the first readable text to parse. One mutex guards the
 * cached values, the loaded flag and the path, so lookups that need the file wait while another
 * thread is loading it.
 */
#include "settings/devenvfile.h"

#include "platform/environment.h"
#include "platform/service.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QStringDecoder>

namespace {

QMutex g_mutex;
bool g_loaded = false;
QHash<QString, QString> g_values;
std::optional<QString> g_loadedPath;

bool isHorizontalSpace(QChar c)
{
    return c == u' ' || c == u'\t';
}

QStringView trimHorizontal(QStringView s)
{
    while (!s.isEmpty() && isHorizontalSpace(s.front()))
        s = s.mid(1);
    while (!s.isEmpty() && isHorizontalSpace(s.back()))
        s.chop(1);
    return s;
}

std::optional<QString> readUtf8(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // Stateless makes a sequence cut off at the end of the file count as an error. The decoding
    // itself runs on conversion to QString, so hasError tells something only after that.
    auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

QHash<QString, QString> DevEnvFile::parse(const QString& text)
{
    QHash<QString, QString> out;
    for (QStringView rawLine : QStringView(text).split(u'\n')) {
        QStringView line = trimHorizontal(rawLine);
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u"export "))
            line = line.mid(7);
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString name = line.left(eq).trimmed().toString();
        if (name.isEmpty())
            continue;
        // Trimming also drops the carriage return of a CRLF line. It comes before the quotes are
        // removed, so spaces inside quotes survive. Only the first equals sign splits the line:
        // A="x=1" gives x=1.
        QString value = line.mid(eq + 1).trimmed().toString();
        if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        // A name that occurs twice keeps its last value.
        out.insert(name, value);
    }
    return out;
}

QStringList DevEnvFile::candidatePaths()
{
    const Environment& env = platform::service<Environment>();
    QStringList paths;
    // An empty variable counts as unset. Only a leading ~ or ~/ is expanded, so ~/a.env becomes
    // a.env in the home folder, while ~name/a.env stays as written.
    if (const auto custom = env.value(QStringLiteral("MURNAVEL_ENV_FILE")); custom && !custom->isEmpty()) {
        QString path = *custom;
        if (path == u"~")
            path = env.homePath();
        else if (path.startsWith(u"~/"))
            path = QDir(env.homePath()).filePath(path.mid(2));
        paths.append(path);
    }
    paths.append(QDir(env.homePath()).filePath(QStringLiteral(".murnavel/dev.env")));
    return paths;
}

// Takes no lock, because resolve calls it with g_mutex held and locking that non-recursive mutex
// again would deadlock.
QHash<QString, QString> DevEnvFile::load()
{
    for (const QString& path : candidatePaths()) {
        if (auto text = readUtf8(path)) {
            g_loadedPath = path;
            return parse(*text);
        }
    }
    return {};
}

std::optional<QString> DevEnvFile::resolve(const QStringList& names)
{
    if (names.isEmpty())
        return std::nullopt;
    const Environment& env = platform::service<Environment>();
    // The environment is tried for the whole list first: for names A and B, B set there wins over
    // A in the file.
    for (const QString& name : names)
        if (auto v = env.value(name); v && !v->isEmpty())
            return v;
    QMutexLocker lock(&g_mutex);
    if (!g_loaded) {
        g_values = load();
        // Set even when no file could be read, so a missing file is not searched for on every
        // lookup.
        g_loaded = true;
    }
    for (const QString& name : names) {
        const auto it = g_values.constFind(name);
        if (it != g_values.cend() && !it->isEmpty())
            return *it;
    }
    return std::nullopt;
}

std::optional<QString> DevEnvFile::loadedPath()
{
    QMutexLocker lock(&g_mutex);
    return g_loadedPath;
}

void DevEnvFile::resetForTesting()
{
    QMutexLocker lock(&g_mutex);
    g_loaded = false;
    g_values.clear();
    // load sets the path only on success, so an old one would outlive a reload that finds nothing.
    g_loadedPath.reset();
}
