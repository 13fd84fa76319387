#include "app/late_skin_pictures.h"

#include "client/thread_notice.h"
#include "skin/skin_archive.h"

namespace mirelo {

LateSkinPictures::LateSkinPictures(SkinArchive &skin, QObject *parent)
    : QObject(parent), m_skin(skin), m_notice(new ThreadNotice(this))
{
    connect(m_notice, &ThreadNotice::posted, this, &LateSkinPictures::handOverSettled);
}

LateSkinPictures::~LateSkinPictures()
{
    // The readers post to the notice: they end before it does.
    if (m_started && !m_waiting.empty())
        m_skin.dropPrefetched();
}

void LateSkinPictures::add(const QString &entry, Apply apply)
{
    if (!m_started)
        m_waiting.push_back(Waiting{entry, std::move(apply)});
}

void LateSkinPictures::start()
{
    if (m_started)
        return;
    m_started = true;
    QStringList entries;
    for (const Waiting &waiting : m_waiting)
        entries << waiting.entry;
    ThreadNotice *notice = m_notice;
    m_skin.prefetchOnce(entries, [notice] { notice->post(); });
    // Readers that could not start leave every entry settled, to be read here.
    handOverSettled();
}

void LateSkinPictures::handOverSettled()
{
    if (m_waiting.empty())
        return;
    // Each settled entry is read from the batch without waiting; the others
    // come with a later notice.
    std::vector<Waiting> still;
    std::vector<Waiting> ready;
    for (Waiting &waiting : m_waiting)
        (m_skin.isPrefetchSettled(waiting.entry) ? ready : still).push_back(std::move(waiting));
    m_waiting = std::move(still);
    for (const Waiting &waiting : ready) {
        QImage picture;
        if (!m_skin.readPictureEntry(waiting.entry, picture))
            picture = QImage();
        waiting.apply(picture);
    }
    if (m_waiting.empty()) {
        m_skin.dropPrefetched(); // every entry taken; the readers have ended
        emit completed();
    }
}

} // namespace mirelo
