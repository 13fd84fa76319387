#pragma once

// Which packaged settings are stored protected, and their protection.

#include "ini_text.h"

#include <QByteArray>
#include <QList>

const QList<QByteArray> &ProtectedKeys();
bool IsProtectedKey(const QByteArray &key); // without regard to case

// Protects the values of the protected keys with the build's key; every other
// value stays plain.
IniEntries ProtectSettings(const IniEntries &plain);

// A value made from outside text must stay on its one line of the INI text,
// or it could add keys of its own. Throws CommandError otherwise.
void CheckOneLineValue(const QByteArray &key, const QByteArray &value);
