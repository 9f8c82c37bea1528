#pragma once

#include "replay.h"

#include <QTemporaryDir>

#include <memory>

class HunspellSpellChecker;
class PredictionEngine;
class UserPreferences;

// The prediction engine as the chip row sees it: refresh() for the text typed so far, with the
// system candidates of hunspell's prefix index. The candidates are computed at once on this
// thread, so every suggestion is the fused list (the one painted when the checker answers
// within the paint deadline) and the measured time includes the candidates' own cost.
//
// Installs its own platform services: an empty dictionary and data folder in a temporary
// folder, hunspell as the spell checker. Needs a QCoreApplication.
class EngineSuggester : public Suggester
{
public:
    EngineSuggester();
    ~EngineSuggester() override;
    [[nodiscard]] QStringList suggest(const QString& typed, int count) override;

private:
    QTemporaryDir m_data;
    std::shared_ptr<HunspellSpellChecker> m_checker;
    std::unique_ptr<UserPreferences> m_preferences;
    std::unique_ptr<PredictionEngine> m_engine;
};
