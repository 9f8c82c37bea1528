/*
 * Lets Presage answer the replay's requests for suggestions. The constructor writes an XML
 * configuration that names the database, then opens Presage with that file and a callback object.
 * Presage pulls its input, so suggest() stores the typed text in the callback first and then calls
 * predict().
 */
#include "presagesuggester.h"

#include <QFile>

#include <presage.h>

#include <stdexcept>

// The future stream is always empty because the replay types at the end of the text, with nothing
// after the caret.
class PresageSuggester::Callback : public PresageCallback
{
public:
    std::string past;
    std::string get_past_stream() const override { return past; }
    std::string get_future_stream() const override { return {}; }
};

namespace {

// Only the one predictor; the deltas are Presage's defaults.
QByteArray configFor(const QString& database, int count)
{
    // %1 is the database and %2 the count, though %2 comes first in the text. The path is escaped
    // to keep the XML well formed: "a&b.db" is written as "a&amp;b.db". Both learning switches are
    // off, so replayed lines do not change the predictions for later ones.
    return QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8" standalone="no" ?>
<Presage>
  <PredictorRegistry><LOGGER>ERROR</LOGGER><PREDICTORS>DefaultSmoothedNgramPredictor</PREDICTORS></PredictorRegistry>
  <ContextTracker><LOGGER>ERROR</LOGGER><SLIDING_WINDOW_SIZE>80</SLIDING_WINDOW_SIZE>
    <LOWERCASE_MODE>yes</LOWERCASE_MODE><ONLINE_LEARNING>no</ONLINE_LEARNING></ContextTracker>
  <Selector><LOGGER>ERROR</LOGGER><SUGGESTIONS>%2</SUGGESTIONS><REPEAT_SUGGESTIONS>yes</REPEAT_SUGGESTIONS>
    <GREEDY_SUGGESTION_THRESHOLD>0</GREEDY_SUGGESTION_THRESHOLD></Selector>
  <PredictorActivator><LOGGER>ERROR</LOGGER><PREDICT_TIME>1000</PREDICT_TIME>
    <MAX_PARTIAL_PREDICTION_SIZE>60</MAX_PARTIAL_PREDICTION_SIZE><COMBINATION_POLICY>Meritocracy</COMBINATION_POLICY></PredictorActivator>
  <ProfileManager><LOGGER>ERROR</LOGGER><AUTOPERSIST>false</AUTOPERSIST></ProfileManager>
  <Predictors>
    <DefaultSmoothedNgramPredictor><PREDICTOR>SmoothedNgramPredictor</PREDICTOR><LOGGER>ERROR</LOGGER>
      <DBFILENAME>%1</DBFILENAME><DELTAS>0.01 0.1 0.89</DELTAS><LEARN>false</LEARN>
      <DatabaseConnector><LOGGER>ERROR</LOGGER></DatabaseConnector></DefaultSmoothedNgramPredictor>
  </Predictors>
</Presage>
)")
        .arg(database.toHtmlEscaped())
        .arg(count)
        .toUtf8();
}

} // namespace

PresageSuggester::PresageSuggester(const QString& database, int count)
    : m_callback(std::make_unique<Callback>())
{
    // Checked first because SQLite by default creates a missing file when opening it, so a
    // mistyped path could pass for an empty database.
    if (!QFile::exists(database))
        throw std::runtime_error("no such database: " + database.toStdString());
    QFile config(m_configDir.filePath(QStringLiteral("presage.xml")));
    // The conditions depend on their order: a valid directory, then an open file, then the write,
    // which returns -1 on failure.
    if (!m_configDir.isValid() || !config.open(QIODevice::WriteOnly) || config.write(configFor(database, count)) < 0)
        throw std::runtime_error("cannot write the Presage configuration");
    // Closing flushes the buffered text; Presage opens the file by name next and could otherwise
    // find it incomplete.
    config.close();
    // Presage gets a raw pointer to the callback, so m_callback has to stay alive as long as
    // m_presage.
    m_presage = std::make_unique<Presage>(m_callback.get(), config.fileName().toStdString());
}

// Defined after Callback, whose full type is needed to delete it.
PresageSuggester::~PresageSuggester() = default;

QStringList PresageSuggester::suggest(const QString& typed, int count)
{
    // Each call replaces the whole past text, so no input is carried over from the previous
    // prefix.
    m_callback->past = typed.toStdString();
    QStringList out;
    for (const std::string& word : m_presage->predict()) {
        if (out.size() >= count)
            break;
        out.append(QString::fromStdString(word));
    }
    return out;
}
