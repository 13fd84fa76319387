#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace mirelo {

namespace packtest {

struct PackRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

PackRun runPack(const QStringList &arguments);

bool writeFileBytes(const QString &path, const QByteArray &bytes);
QByteArray readFileBytes(const QString &path);

// Names of the archive's entries and whether each is AES-256 encrypted.
struct EntryInfo
{
    QString name;
    bool aes256 = false;
};
QList<EntryInfo> listEntries(const QString &archive);

// The config.ini of an archive, read with the build's password.
QByteArray readConfig(const QString &archive);

} // namespace packtest

} // namespace mirelo
