/*
 * Reads a list of archive entries on several threads, so that a caller picks up finished bytes or
 * waits just for the entry it wants. The constructor fills the slots and the name index before a
 * thread starts, and neither grows afterwards; the readers share out the slots through an atomic
 * counter. A slot leaves Pending once, for Ready or Failed, under m_mutex, and m_changed wakes the
 * waiters. take turns Ready into Taken and moves the bytes out.
 */
#include "skin/skin_batch.h"

#include "skin/skin_entry.h"

#include <algorithm>
#include <system_error>
#include <zip.h>

namespace mirelo {

SkinBatch::SkinBatch(const QString &archiveFile, const std::string &password, const QStringList &names,
                     int threadCount, qint64 maxTotalBytes, std::function<void()> settled)
    : m_archiveFile(archiveFile), m_password(password), m_maxTotalBytes(maxTotalBytes), m_settled(std::move(settled))
{
    for (const QString &name : names) {
        if (m_index.contains(name))
            continue;
        // The size is read before the push, so it is the number of the slot about to be added.
        // Names a, b, a give slots 0 and 1 and nothing for the second a.
        m_index.insert(name, m_slots.size());
        m_slots.push_back(Slot{name, State::Pending, {}});
    }
    if (m_slots.empty())
        return;
    // Eight threads for 3 names become 3; a threadCount of 0 becomes 1.
    const int wanted = std::max(1, std::min(threadCount, int(m_slots.size())));
    m_readers.reserve(size_t(wanted));
    // Held over the whole loop: a reader that ends at once blocks in readerEnded until all started
    // readers are counted. Otherwise the count could reach 0 early and fail slots still to be
    // read.
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int t = 0; t < wanted; ++t) {
        try {
            m_readers.emplace_back([this] { readEntries(); });
            ++m_runningReaders;
        } catch (const std::system_error &) {
            break; // fewer readers share the names
        }
    }
    if (m_runningReaders == 0) {
        for (Slot &slot : m_slots)
            slot.state = State::Failed; // each is then read on its own
    }
}

SkinBatch::~SkinBatch()
{
    m_stopping = true;
    for (std::thread &reader : m_readers)
        reader.join();
}

void SkinBatch::readEntries()
{
    zip *archive = skinentry::openArchive(m_archiveFile, m_password);
    if (archive) {
        // Each reader takes the next name until none is left, so one that
        // could not open its handle, or starts late, leaves its share to the others.
        for (size_t i = m_next++; i < m_slots.size() && !m_stopping; i = m_next++) {
            QByteArray bytes;
            bool read = false;
            try {
                read = skinentry::read(archive, m_password, m_slots[i].name, bytes);
            } catch (...) {
                read = false; // read on its own later
            }
            // A failed read adds nothing, but one past the bound stays counted: with a bound of
            // 100, sizes 60, 50 and 10 give Ready, then Failed at 110 and at 120.
            if (read && (m_totalBytes += bytes.size()) > m_maxTotalBytes)
                read = false; // left for its own read
            finish(i, read, std::move(bytes));
        }
        zip_discard(archive);
    }
    readerEnded();
}

void SkinBatch::finish(size_t slot, bool read, QByteArray bytes)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_slots[slot].state = read ? State::Ready : State::Failed;
        if (read)
            m_slots[slot].bytes = std::move(bytes);
    }
    m_changed.notify_all();
    // Called with the mutex released, so the callback can call isSettled, which locks it.
    if (m_settled)
        m_settled();
}

void SkinBatch::readerEnded()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The last reader to end gives up what nobody read (every reader
        // failed to open the archive, or the batch is being stopped).
        if (--m_runningReaders == 0) {
            for (Slot &slot : m_slots) {
                if (slot.state == State::Pending)
                    slot.state = State::Failed;
            }
        }
    }
    m_changed.notify_all();
    if (m_settled)
        m_settled();
}

bool SkinBatch::take(const QString &name, QByteArray &bytes)
{
    const auto found = m_index.constFind(name);
    if (found == m_index.cend())
        return false;
    // The reference stays valid through the wait because the vector does not grow after
    // construction.
    Slot &slot = m_slots[*found];
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return slot.state != State::Pending; });
    if (slot.state != State::Ready)
        return false;
    bytes = std::move(slot.bytes);
    slot.bytes = QByteArray();
    slot.state = State::Taken;
    return true;
}

qsizetype SkinBatch::held()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] {
        return std::none_of(m_slots.cbegin(), m_slots.cend(), [](const Slot &s) { return s.state == State::Pending; });
    });
    return std::count_if(m_slots.cbegin(), m_slots.cend(), [](const Slot &s) { return s.state == State::Ready; });
}

bool SkinBatch::isSettled(const QString &name)
{
    const auto found = m_index.constFind(name);
    if (found == m_index.cend())
        return true;
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_slots[*found].state != State::Pending;
}

} // namespace mirelo
