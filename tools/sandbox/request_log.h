#pragma once

// The request log: one line per request, written and flushed as it arrives.

#include "text_util.h"

#include <QString>
#include <cstdio>
#include <mutex>

namespace mirelo {

class RequestLog
{
public:
    RequestLog() = default;
    ~RequestLog();
    RequestLog(const RequestLog &) = delete;
    RequestLog &operator=(const RequestLog &) = delete;

    bool open(const QString &fileName); // false when the file cannot be written
    bool isOpen() const { return m_file != nullptr; }

    // The method name (for the gateway) or the path, then "name=value" for each
    // decoded parameter, all tab-separated.
    void write(const QByteArray &first, const QueryParams &params);

    // The line that write() puts in the file, without its line end. Tabs, line
    // ends and backslashes inside names and values are written as \t, \n, \r, \\.
    static QByteArray lineOf(const QByteArray &first, const QueryParams &params);

private:
    std::mutex m_mutex;
    std::FILE *m_file = nullptr;
};

} // namespace mirelo
