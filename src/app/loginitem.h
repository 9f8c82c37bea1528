#pragma once

#include <QString>

// Open at Login: an XDG autostart entry ($XDG_CONFIG_HOME/autostart/com.murnavel.app.desktop)
// that starts this program with `--login-item`, so the launch knows to stay quiet.
class LoginItem
{
public:
    // `program` defaults to the running program.
    explicit LoginItem(QString program = {});

    [[nodiscard]] QString entryPath() const;
    [[nodiscard]] bool isEnabled() const;
    // Writes or removes the entry; false when that failed.
    bool setEnabled(bool enabled);

private:
    QString m_program;
};
