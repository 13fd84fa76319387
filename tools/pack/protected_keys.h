#pragma once

// Which packaged settings are stored protected, and their protection.

#include "ini_text.h"

#include <QByteArray>
#include <QList>

namespace mirelo {

const QList<QByteArray> &protectedKeys();
bool isProtectedKey(const QByteArray &key); // without regard to case

// Protects the values of the protected keys with the build's key; every other
// value stays plain.
IniEntries protectSettings(const IniEntries &plain);

// A setting must stay on its one line of the INI text, or it could add keys of
// its own: the client's reader ends a line at a lone "\r" as well as at "\n".
// So no control character at all (bytes below 0x20, and 0x7F) in a key or a
// value. Throws CommandError naming the key otherwise.
void checkSettingValue(const QByteArray &key, const QByteArray &value);
void checkSettings(const IniEntries &entries);

} // namespace mirelo
