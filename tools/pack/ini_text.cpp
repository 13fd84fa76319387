#include "ini_text.h"

namespace mirelo {

namespace {

qsizetype indexOfKey(const IniEntries &entries, const QByteArray &key)
{
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (entries.at(i).first.compare(key, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

} // namespace

IniEntries parseConfigSection(const QByteArray &text)
{
    QByteArray body = text;
    if (body.startsWith("\xEF\xBB\xBF"))
        body.remove(0, 3);

    IniEntries entries;
    bool inConfig = false;
    for (QByteArray line : body.split('\n')) {
        line = line.trimmed(); // also drops the "\r" of CRLF files
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            const qsizetype close = line.indexOf(']');
            const QByteArray name = line.mid(1, close < 0 ? -1 : close - 1).trimmed();
            inConfig = name.compare("config", Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        if (!inConfig || eq <= 0)
            continue;
        setIniValue(entries, line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return entries;
}

QByteArray writeConfigSection(const IniEntries &entries)
{
    QByteArray text = "[config]\n";
    for (const auto &[key, value] : entries)
        text += key + '=' + value + '\n';
    return text;
}

void setIniValue(IniEntries &entries, const QByteArray &key, const QByteArray &value)
{
    const qsizetype i = indexOfKey(entries, key);
    if (i < 0)
        entries.append({key, value});
    else
        entries[i].second = value;
}

} // namespace mirelo
