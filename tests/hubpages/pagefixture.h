#pragma once

#include "history/transcriptionhistorystore.h"
#include "support/fakes/hub/fakehubsession.h"
#include "hub/hubliverefresh.h"
#include "support/fakes/hub/recordingalertpresenter.h"
#include "hub/pages/hubcontentservices.h"
#include "support/testplatform.h"
#include "vocabulary/insertsstore.h"
#include "vocabulary/vocabularystore.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLocale>
#include <QTimeZone>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

// A save panel that answers at once with `answer`, after running `beforeAnswer`.
class FakeFileChooser : public FileChooser
{
public:
    void chooseSaveLocation(QWidget*, const SaveRequest& request, std::function<void(std::optional<QString>)> done) override
    {
        requests.append(request);
        if (beforeAnswer)
            beforeAnswer();
        done(answer);
    }

    std::optional<QString> answer;
    std::function<void()> beforeAnswer;
    QList<SaveRequest> requests;
};

// The real stores over the per-test data folder, a fake session, recorded alerts and a fake
// save panel; New York time, US English, the clock at 10:36 am on 15 December 2026.
class HubPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("TZ", QByteArrayLiteral("America/New_York"));
        tzset();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        testplatform::clock().setNow(localTime(QDate(2026, 12, 15), QTime(10, 36)));
        session = std::make_unique<FakeHubSession>();
        history = std::make_unique<TranscriptionHistoryStore>();
        inserts = std::make_unique<InsertsStore>();
        vocabulary = std::make_unique<VocabularyStore>();
        alerts = std::make_shared<RecordingAlertPresenter>();
        chooser = std::make_shared<FakeFileChooser>();
        services.history = history.get();
        services.inserts = inserts.get();
        services.vocabulary = vocabulary.get();
        services.alerts = alerts;
        services.fileChooser = chooser;
    }

    static QDateTime localTime(QDate date, QTime time) { return QDateTime(date, time, QTimeZone::systemTimeZone()).toUTC(); }

    template <class T = QWidget>
    static T* child(const QObject& root, const QString& name)
    {
        return root.findChild<T*>(name);
    }

    static QStringList labelTexts(const QObject& root, const QString& name)
    {
        QStringList out;
        for (QLabel* label : root.findChildren<QLabel*>(name))
            out << label->text();
        return out;
    }

    // A page refreshes at once for a change after a quiet spell, and for a second change within
    // the interval when the interval is over: lets that time pass.
    static void catchUp() { testplatform::clock().advance(HubLiveRefresh::interval); }

    static void click(const QObject& root, const QString& name)
    {
        auto* button = root.findChild<QAbstractButton*>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        button->click();
    }

    std::unique_ptr<FakeHubSession> session;
    std::unique_ptr<TranscriptionHistoryStore> history;
    std::unique_ptr<InsertsStore> inserts;
    std::unique_ptr<VocabularyStore> vocabulary;
    std::shared_ptr<RecordingAlertPresenter> alerts;
    std::shared_ptr<FakeFileChooser> chooser;
    HubContentServices services;
};
