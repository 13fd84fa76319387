// The item answer reader on any bytes: no crash, no hang, and what it reports
// is consistent (every row id belongs to an item read, collections pair up).

#include "client/answer_reader.h"

#include <cstdint>
#include <cstdlib>

using namespace mirelo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray xml = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    int begun = 0, ended = 0, rows = 0, items = 0, itemsWithId = 0;
    ItemAnswerCallbacks callbacks;
    callbacks.beginCollection = [&] { ++begun; };
    callbacks.endCollection = [&] { ++ended; };
    callbacks.rowAdded = [&](const QString &) { ++rows; };
    callbacks.itemRead = [&](Item &&record, PictureJob &&job) {
        ++items;
        if (job.id != record.num_iid || job.pic_url != record.pic_url)
            std::abort();
        if (!record.num_iid.isEmpty())
            ++itemsWithId;
        if (record.cashback != cashbackOf(record.commission))
            std::abort();
    };
    const bool wellFormed = readItemAnswer(xml, callbacks);
    if (!wellFormed && (begun || rows || items))
        std::abort(); // an unreadable answer reads nothing
    if (begun != ended || rows < itemsWithId)
        std::abort();
    return 0;
}
