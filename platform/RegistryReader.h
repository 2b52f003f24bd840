#pragma once

#include <QString>

namespace lorvane::platform {

// Reads string values of the machine-wide settings store of the platform (on Windows
// the registry under HKEY_LOCAL_MACHINE, 64-bit view). Only values stored as plain
// strings count; anything else reads as "no value".
class RegistryReader
{
public:
    enum class ValueType { None, String, Other };

    struct Value
    {
        ValueType type = ValueType::None;
        QString text;
    };

    virtual ~RegistryReader() = default;
    // Returns the value `name` of `key`; type None when the key or value is absent.
    virtual Value read(const QString &key, const QString &name) const = 0;

    // A string value, or an empty text for anything else.
    QString readString(const QString &key, const QString &name) const;

    // The reader the program uses. On Linux it answers "no value" for everything.
    static const RegistryReader &system();
    // Replaces the reader answered by system(); for tests. Null restores the default.
    static void setSystemOverride(const RegistryReader *reader);
};

// The Linux stand-in: there is no registry.
class NoRegistryReader : public RegistryReader
{
public:
    Value read(const QString &, const QString &) const override { return {}; }
};

}
