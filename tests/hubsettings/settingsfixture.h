#pragma once

#include "support/fakes/hub/fakehubsession.h"
#include "hub/hubliverefresh.h"
#include "support/fakes/hub/fakesettingsservices.h"
#include "settings/userpreferences.h"
#include "support/testplatform.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QSlider>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

// A page over a fake session and fake services, shown offscreen; helpers work its controls as a
// user does and read back what the defaults store holds.
class SettingsFixture : public ::testing::Test
{
protected:
    FakeHubSession session;
    FakeSettingsServices services{&session};

    template <typename Page>
    std::unique_ptr<Page> show()
    {
        auto page = std::make_unique<Page>(session, services);
        page->resize(880, 1400);
        page->show();
        return page;
    }

    template <typename T = QWidget>
    static T* control(const QWidget* page, const char* name)
    {
        return control<T>(page, QString::fromUtf8(name));
    }
    template <typename T = QWidget>
    static T* control(const QWidget* page, const QString& name)
    {
        T* found = page->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << "no control " << name.toStdString();
        return found;
    }

    // Picks the entry with that label, as a click in the open menu does.
    static void choose(QComboBox* menu, const char* label) { choose(menu, QString::fromUtf8(label)); }
    static void choose(QComboBox* menu, const QString& label)
    {
        const int index = menu->findText(label);
        ASSERT_GE(index, 0) << "no entry " << label.toStdString();
        menu->setCurrentIndex(index);
        Q_EMIT menu->activated(index);
    }

    static void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    // A page refreshes at once for a change after a quiet spell, and for a second change within
    // the interval when the interval is over: lets that time pass.
    static void catchUp() { testplatform::clock().advance(HubLiveRefresh::interval); }

    // The stored value of a setting (what persist() wrote).
    static QVariant stored(const QString& key) { return testplatform::defaults().object(key); }
    static QVariant stored(const char* key) { return stored(QString::fromUtf8(key)); }
};
