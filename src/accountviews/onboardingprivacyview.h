#pragma once

#include "hub/hubshellview.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;

// The first-run privacy card: what happens to the user's data, in four statements, the
// crash-report opt-in (only when the host passes a binding) and two buttons whose actions the
// host supplies. It stores nothing: the checkbox writes through the binding, and the host
// decides when the card shows and what its buttons lead to. Return runs "Got it".
class OnboardingPrivacyView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int cardWidth = 480;

    explicit OnboardingPrivacyView(HubPrivacyCardArgs args, QWidget* parent = nullptr);

    // Null without a binding.
    [[nodiscard]] QCheckBox* crashReportsBox() const { return m_crashReports; }
    [[nodiscard]] QPushButton* continueButton() const { return m_continue; }
    [[nodiscard]] QPushButton* privacySettingsButton() const { return m_privacySettings; }
    // The statements' and the opt-in's body texts, for checks that they wrap unclipped.
    [[nodiscard]] QList<QLabel*> bodyLabels() const { return m_bodies; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* row(const QString& icon, const QColor& tint, const QString& title, const QString& body);

    HubPrivacyCardArgs m_args;
    QCheckBox* m_crashReports = nullptr;
    QPushButton* m_continue = nullptr;
    QPushButton* m_privacySettings = nullptr;
    QList<QLabel*> m_bodies;
};
