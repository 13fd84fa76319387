#pragma once

// A batch of skin entries read in the background by a few threads, each
// through its own archive handle (one libzip handle must not be shared), so
// that the key derivations of AES entries run side by side while the caller
// goes on. Entries are read in the order given; taking one waits for it.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mirelo {

class SkinBatch
{
public:
    // Starts threadCount readers (at least one) over the names. settled, when
    // given, runs on a reader thread each time entries stop being pending (read
    // or given up); it must only wake its owner, who then asks isSettled.
    SkinBatch(const QString &archiveFile, const std::string &password, const QStringList &names, int threadCount,
              qint64 maxTotalBytes, std::function<void()> settled = {});
    // Stops the readers after the entry each is on, and waits for them.
    ~SkinBatch();
    SkinBatch(const SkinBatch &) = delete;
    SkinBatch &operator=(const SkinBatch &) = delete;

    // Waits until the entry is read, then hands its bytes over, once. False
    // when the batch was not asked for it, the read refused it (missing, not
    // encrypted, too large, damaged), it came past the total bound, or it was
    // taken already.
    bool take(const QString &name, QByteArray &bytes);

    // Waits until every entry is read; the number not taken yet.
    qsizetype held();

    // Without waiting: true when take(name) would not wait (the entry is
    // read, given up or taken, or the batch was not asked for it).
    bool isSettled(const QString &name);

private:
    enum class State { Pending, Ready, Failed, Taken };
    struct Slot
    {
        QString name;
        State state = State::Pending;
        QByteArray bytes;
    };

    void readEntries(); // one reader thread
    void finish(size_t slot, bool read, QByteArray bytes);
    void readerEnded();

    const QString m_archiveFile;
    const std::string m_password;
    const qint64 m_maxTotalBytes;
    const std::function<void()> m_settled;
    std::vector<Slot> m_slots;
    QHash<QString, size_t> m_index; // name -> its slot

    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_runningReaders = 0;            // under m_mutex
    std::atomic<size_t> m_next{0};       // the next slot a reader takes
    std::atomic<qint64> m_totalBytes{0}; // read so far
    std::atomic<bool> m_stopping{false};
    std::vector<std::thread> m_readers;
};

} // namespace mirelo
