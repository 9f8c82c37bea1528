#pragma once

#include "replay.h"

#include <QTemporaryDir>

#include <memory>
#include <string>

class Presage;
class PresageCallback;

// Presage's smoothed n-gram predictor over a trigram database (text2ngram -n 1..3 -l -f sqlite),
// alone: no abbreviations, no recency, no online learning. For comparison only.
class PresageSuggester : public Suggester
{
public:
    // Throws std::runtime_error when Presage cannot start on the database.
    PresageSuggester(const QString& database, int count);
    ~PresageSuggester() override;
    [[nodiscard]] QStringList suggest(const QString& typed, int count) override;

private:
    class Callback;
    QTemporaryDir m_configDir;
    std::unique_ptr<Callback> m_callback;
    std::unique_ptr<Presage> m_presage;
};
