/*
 * Assembles the hub's page table from the standard pages plus the content pages, connecting the
 * learned-word functions on the way.
 */
#include "app/applicationhubpages.h"

#include "dictation/dictationlearner.h"
#include "hub/pages/hubcontentservices.h"
#include "prediction/modelfallback.h"
#include "vocabulary/vocabularystore.h"

HubPageTable applicationHubPages()
{
    VocabularyStore::shared().setLearnedTypingWordsProvider(
        [](int limit, int minimumScore) { return ModelFallback::learnedWordSummaries(limit, minimumScore); });
    // A local copy: a forget function already set is kept, otherwise the default is filled in
    // here.
    HubContentServices services = HubContentServices::shared();
    if (!services.forgetLearnedDictationWord)
        services.forgetLearnedDictationWord = &DictationLearner::forget;
    HubPageTable table = HubPageTable::standard();
    addHubContentPages(table, services);
    return table;
}
