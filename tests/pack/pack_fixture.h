#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace packtest {

struct PackRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

PackRun Pack(const QStringList &arguments);

bool WriteFile(const QString &path, const QByteArray &bytes);
QByteArray ReadFile(const QString &path);

// Names of the archive's entries and whether each is AES-256 encrypted.
struct EntryInfo
{
    QString name;
    bool aes256 = false;
};
QList<EntryInfo> ListEntries(const QString &archive);

// The config.ini of an archive, read with the build's password.
QByteArray ReadConfig(const QString &archive);

} // namespace packtest
