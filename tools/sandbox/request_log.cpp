/*
 * Appends one escaped line per request to a file shared by the server's threads. open() has to
 * succeed first; until then write() does nothing. The line is built before the mutex is taken, so
 * the lock covers only the write and flush that keep lines whole.
 */
#include "request_log.h"

#include <QFile>

namespace mirelo {

namespace {

QByteArray escapedLogText(const QByteArray &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const char c : text) {
        // The backslash is doubled so that a real tab, written \t, differs from a backslash
        // followed by "t", written \\t.
        switch (c) {
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\\': out += "\\\\"; break;
        default: out += c;
        }
    }
    return out;
}

} // namespace

RequestLog::~RequestLog()
{
    if (m_file)
        std::fclose(m_file);
}

bool RequestLog::open(const QString &fileName)
{
    // Append mode keeps the lines of earlier runs.
    m_file = std::fopen(QFile::encodeName(fileName).constData(), "ab");
    return m_file != nullptr;
}

QByteArray RequestLog::lineOf(const QByteArray &first, const QueryParams &params)
{
    QByteArray line = escapedLogText(first);
    for (const auto &param : params)
        line += '\t' + escapedLogText(param.first) + '=' + escapedLogText(param.second);
    return line;
}

void RequestLog::write(const QByteArray &first, const QueryParams &params)
{
    if (!m_file)
        return;
    const QByteArray line = lineOf(first, params) + '\n';
    std::lock_guard lock(m_mutex);
    std::fwrite(line.constData(), 1, size_t(line.size()), m_file);
    std::fflush(m_file);
}

} // namespace mirelo
