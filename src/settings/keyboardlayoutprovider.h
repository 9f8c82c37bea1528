#pragma once

#include "settings/keyboardkey.h"
#include "settings/keyboardlayoutid.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The rows of one letter layout. A provider is cheap: make a new one whenever the chosen
// layout is read, so a changed setting takes effect at the next read.
//
//     const auto layout = KeyboardLayoutProvider::forLayout(KeyboardLayoutID::dvorak);
//     for (const KeyRow& row : layout->rows()) ...
class KeyboardLayoutProvider
{
public:
    virtual ~KeyboardLayoutProvider() = default;

    [[nodiscard]] virtual QList<KeyRow> rows() const = 0;
    [[nodiscard]] virtual QString name() const = 0;
    [[nodiscard]] std::optional<KeyboardKey> functionLayerKey(const KeyboardKey& key) const;

    [[nodiscard]] static std::unique_ptr<KeyboardLayoutProvider> forLayout(KeyboardLayoutID id);
};

class QWERTYLayoutProvider : public KeyboardLayoutProvider
{
public:
    [[nodiscard]] QList<KeyRow> rows() const override;
    [[nodiscard]] QString name() const override { return QStringLiteral("QWERTY"); }
};

// The QWERTY media, number and bottom rows around the layout's own three letter rows, which
// are built anew on every read of rows().
class AlternativeLayoutProvider : public KeyboardLayoutProvider
{
public:
    using LetterRowsBuilder = std::function<QList<KeyRow>()>;

    AlternativeLayoutProvider(KeyboardLayoutID id, QString name, LetterRowsBuilder letterRowsBuilder)
        : m_id(id), m_name(std::move(name)), m_letterRowsBuilder(std::move(letterRowsBuilder))
    {
    }

    [[nodiscard]] KeyboardLayoutID id() const { return m_id; }
    [[nodiscard]] QList<KeyRow> rows() const override;
    [[nodiscard]] QString name() const override { return m_name; }

private:
    KeyboardLayoutID m_id;
    QString m_name;
    LetterRowsBuilder m_letterRowsBuilder;
};
