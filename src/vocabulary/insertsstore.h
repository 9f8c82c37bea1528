#pragma once

#include "platform/privatestorefile.h"
#include "vocabulary/debouncedsave.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>
#include <variant>

// One text-expansion insert: a short trigger that stands for a longer text.
struct TextInsert
{
    QUuid id;
    QString trigger;     // trimmed, 1 to 60 characters
    QString expansion;   // trimmed, 1 to 4000 characters, may hold line breaks
    bool appliesToTyping = false;
    bool appliesToDictation = false;
    QDateTime addedAt;

    friend bool operator==(const TextInsert&, const TextInsert&) = default;
};

// Why an insert edit was refused; description() is shown to the user.
class InsertsError
{
public:
    enum class Kind { triggerTooLong, expansionTooLong, limitReached, emptyTrigger, emptyExpansion, duplicateTrigger };

    InsertsError(Kind kind, int number = 0) : m_kind(kind), m_number(number) {}

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] int number() const { return m_number; }
    [[nodiscard]] QString description() const;

    friend bool operator==(const InsertsError&, const InsertsError&) = default;

private:
    Kind m_kind;
    int m_number;
};

using InsertsResult = std::optional<InsertsError>;

// The user's inserts, kept sorted by trigger in "inserts.json" in the data folder.
//
// One instance per process (shared()), confined to the main thread. Every edit arms a save
// 400 ms after the last edit.
class InsertsStore : public QObject
{
    Q_OBJECT
public:
    enum class Scope { typing, dictation };

    static constexpr QStringView fileName = u"inserts.json";
    static constexpr int fileVersion = 1;
    static constexpr int maxTriggerLength = 60;
    static constexpr int maxExpansionLength = 4000;
    static constexpr int maxInserts = 200;

    // Loads the file synchronously. Tests make their own instances; the application uses shared().
    explicit InsertsStore(QObject* parent = nullptr);
    ~InsertsStore() override;

    static InsertsStore& shared();
    // Drops the shared instance, so the next shared() loads afresh. Tests only.
    static void resetSharedForTesting();

    [[nodiscard]] const QList<TextInsert>& inserts() const { return m_inserts; }
    [[nodiscard]] QList<TextInsert> inserts(Scope scope) const;
    [[nodiscard]] bool hasPendingSave() const { return m_persist.isPending(); }

    [[nodiscard]] InsertsResult add(const QString& trigger, const QString& expansion, Scope scope);
    // Changes trigger and expansion; `scope` only picks the inserts checked for duplicates.
    [[nodiscard]] InsertsResult update(const QUuid& id, const QString& trigger, const QString& expansion, Scope scope);
    void remove(const QUuid& id);

    [[nodiscard]] std::optional<QString> typingExpansion(const QString& trailingWord) const;
    [[nodiscard]] QString applyDictation(const QString& text) const;

    // The trimmed text, or the reason it is refused.
    [[nodiscard]] static std::variant<QString, InsertsError> normalizedTrigger(const QString& trigger);
    [[nodiscard]] static std::variant<QString, InsertsError> normalizedExpansion(const QString& expansion);
    [[nodiscard]] static QString replaceWholePhrase(const QString& text, const QString& phrase, const QString& replacement);

    // Writes the file now. The application calls it at termination.
    void persistNow();

    // The file's contents for a list; nothing from bytes that do not decode.
    [[nodiscard]] static QByteArray encode(const QList<TextInsert>& inserts);
    [[nodiscard]] static std::optional<QList<TextInsert>> decode(const QByteArray& bytes);

Q_SIGNALS:
    void insertsChanged(const QList<TextInsert>& inserts);

private:
    void load();
    void sortInserts();
    void schedulePersist();
    void finishEdit();
    [[nodiscard]] bool hasTrigger(const QString& trigger, Scope scope, const QUuid& except = {}) const;

    QList<TextInsert> m_inserts;
    DebouncedSave m_persist;
    PrivateStoreFile m_file;
};
