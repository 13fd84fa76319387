#pragma once

// One run of mirelo-cli on an application folder, with what it printed.

#include "test_support.h"

#include <QString>
#include <QStringList>

namespace mirelo {

struct CliRun
{
    int exitCode = -1;
    QString out;
    QString err;
    QStringList lines() const { return out.split('\n', Qt::SkipEmptyParts); }
};

inline CliRun runCli(const testsupport::AppDir &dir, const QStringList &arguments)
{
    QByteArray out, err;
    CliRun run;
    run.exitCode = testsupport::runProgram(testsupport::cliBin(), QStringList{"--app-dir", dir.path()} + arguments, &out, &err);
    run.out = QString::fromUtf8(out);
    run.err = QString::fromUtf8(err);
    return run;
}

} // namespace mirelo
