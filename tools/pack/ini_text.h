#pragma once

// The "config" section of INI text: the form of the packaged settings.

#include <QByteArray>
#include <QList>
#include <QPair>

namespace mirelo {

using IniEntries = QList<QPair<QByteArray, QByteArray>>; // key, value; file order

// Reads the keys of section [config] (section name matched without regard to
// case). Blank lines, comments (";" or "#") and other sections are skipped;
// keys and values are trimmed; a repeated key keeps its first place and its
// last value. A UTF-8 byte order mark is dropped.
IniEntries parseConfigSection(const QByteArray &text);

// "[config]" followed by one "key=value" line per entry, UTF-8.
QByteArray writeConfigSection(const IniEntries &entries);

// Replaces the value of key (matched without regard to case), or appends it.
void setIniValue(IniEntries &entries, const QByteArray &key, const QByteArray &value);

} // namespace mirelo
