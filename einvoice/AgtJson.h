#pragma once

#include "Decimal.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

/// A JSON value as the tax authority's service exchanges it.
///
/// Qt's JSON classes keep numbers as doubles and objects sorted by key; the service's signed
/// payloads need the members in the order they are named, and amounts must travel exactly. Here
/// an object keeps its members in insertion order and a number keeps its literal text, so
/// "1234.50" goes out and comes back as "1234.50" and becomes a Decimal without a double.
///
/// toCompact() is the canonical form the signatures cover: no spaces or line breaks, members in
/// their order, strings with only the escapes JSON requires, non-ASCII as UTF-8.
class AgtJson {
public:
    enum class Type { Null, Bool, Number, String, Array, Object };

    AgtJson() = default;
    AgtJson(bool value);              // NOLINT: implicit on purpose, values read naturally
    AgtJson(int value);               // NOLINT
    AgtJson(qint64 value);            // NOLINT
    AgtJson(const Decimal &value);    // NOLINT: its exact text
    AgtJson(const QString &value);    // NOLINT
    AgtJson(const char *utf8);        // NOLINT
    /// A number from its literal; a text that is not a JSON number gives Null.
    [[nodiscard]] static AgtJson number(const QString &literal);
    [[nodiscard]] static AgtJson array();
    [[nodiscard]] static AgtJson object();

    [[nodiscard]] Type type() const { return m_type; }
    [[nodiscard]] bool isNull() const { return m_type == Type::Null; }
    [[nodiscard]] bool isBool() const { return m_type == Type::Bool; }
    [[nodiscard]] bool isNumber() const { return m_type == Type::Number; }
    [[nodiscard]] bool isString() const { return m_type == Type::String; }
    [[nodiscard]] bool isArray() const { return m_type == Type::Array; }
    [[nodiscard]] bool isObject() const { return m_type == Type::Object; }

    /// String text; "" for any other type.
    [[nodiscard]] QString string() const { return m_type == Type::String ? m_text : QString(); }
    [[nodiscard]] bool boolean() const { return m_type == Type::Bool && m_bool; }
    /// A number's literal as it was written; "" for any other type.
    [[nodiscard]] QString numberText() const { return m_type == Type::Number ? m_text : QString(); }
    /// A number without exponent as an exact decimal; nullopt otherwise.
    [[nodiscard]] std::optional<Decimal> decimal() const;
    /// A whole number that fits 64 bits; nullopt otherwise.
    [[nodiscard]] std::optional<qint64> integer() const;

    // Objects: members in insertion order; a key appears once.
    /// Sets a member (replacing one of the same key in place); a non-object becomes one.
    AgtJson &set(const QString &key, AgtJson value);
    /// The member, or a Null value when there is none or this is not an object.
    [[nodiscard]] const AgtJson &operator[](const QString &key) const;
    [[nodiscard]] const AgtJson &operator[](const char *key) const { return (*this)[QString::fromLatin1(key)]; }
    [[nodiscard]] bool contains(const QString &key) const;
    [[nodiscard]] QStringList keys() const;

    // Arrays.
    /// Appends an element; a non-array becomes one.
    AgtJson &append(AgtJson value);
    /// Elements of an array, members of an object, 0 otherwise.
    [[nodiscard]] qsizetype size() const;
    /// The element, or a Null value past the end.
    [[nodiscard]] const AgtJson &at(qsizetype index) const;

    /// The canonical text: compact, members in order, numbers as written.
    [[nodiscard]] QByteArray toCompact() const;

    /// Parses one JSON text (RFC 8259), strictly: valid UTF-8, no duplicate keys, nesting at most
    /// 64 deep, nothing after the value. nullopt with the reason in `error` otherwise.
    [[nodiscard]] static std::optional<AgtJson> parse(const QByteArray &text, QString *error = nullptr);

    friend bool operator==(const AgtJson &a, const AgtJson &b);

private:
    struct Member;
    void write(QByteArray &out) const;

    Type m_type = Type::Null;
    bool m_bool = false;
    QString m_text; ///< String: the text; Number: the literal
    std::vector<AgtJson> m_items;
    std::vector<Member> m_members;
};

struct AgtJson::Member {
    QString key;
    AgtJson value;
};
