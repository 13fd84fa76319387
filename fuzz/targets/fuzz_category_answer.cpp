// The category and error answer readers on any bytes.

#include "client/answer_reader.h"

#include <cstdint>
#include <cstdlib>

using namespace mirelo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray xml = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    int categories = 0;
    const bool wellFormed = readCategoryAnswer(xml, [&](const Category &) { ++categories; });
    if (!wellFormed && categories)
        std::abort();
    QString code, msg;
    if (readErrorAnswer(xml, &code, &msg) && !wellFormed)
        std::abort(); // the same document cannot be both well-formed and not
    return 0;
}
