/*
 * system() answers the test override when one is set, else a static reader that finds nothing.
 */
#include "platform/RegistryReader.h"

#include <atomic>

namespace lorvane::platform {

namespace {
// Atomic, so an override set in one thread is seen by readers in others.
std::atomic<const RegistryReader *> g_override{nullptr};
}

QString RegistryReader::readString(const QString &key, const QString &name) const
{
    Value v = read(key, name);
    return v.type == ValueType::String ? v.text : QString();
}

const RegistryReader &RegistryReader::system()
{
    static const NoRegistryReader none;
    const RegistryReader *o = g_override.load();
    return o ? *o : none;
}

void RegistryReader::setSystemOverride(const RegistryReader *reader)
{
    g_override.store(reader);
}

}
