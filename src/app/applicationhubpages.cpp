#include "app/applicationhubpages.h"

#include "hub/pages/hubcontentservices.h"
#include "prediction/modelfallback.h"
#include "vocabulary/vocabularystore.h"

HubPageTable applicationHubPages()
{
    VocabularyStore::shared().setLearnedTypingWordsProvider(
        [](int limit, int minimumScore) { return ModelFallback::learnedWordSummaries(limit, minimumScore); });
    HubPageTable table = HubPageTable::standard();
    addHubContentPages(table, HubContentServices::shared());
    return table;
}
