#pragma once

// LateSkinPictures: the skin pictures the window's first paint does not show
// (hover and pressed pictures, the lists' pictures, the credit icons), read
// after that paint on the skin's reader threads and handed, each once, to the
// part that draws it as soon as it is read. Reading them before the paint
// would hold the window back by one key derivation each.

#include <QImage>
#include <QObject>
#include <QString>
#include <functional>
#include <vector>

namespace mirelo {

class SkinArchive;
class ThreadNotice;

class LateSkinPictures : public QObject
{
    Q_OBJECT
public:
    using Apply = std::function<void(const QImage &)>;

    explicit LateSkinPictures(SkinArchive &skin, QObject *parent = nullptr);
    // Stops the readers (after the entry each is on) and waits for them.
    ~LateSkinPictures() override;
    LateSkinPictures(const LateSkinPictures &) = delete;
    LateSkinPictures &operator=(const LateSkinPictures &) = delete;

    // Before start(): entry is a full name, its extension the picture kind.
    // apply runs on this object's thread with the picture, or with a null
    // picture when the skin lacks the entry or refuses it.
    void add(const QString &entry, Apply apply);
    // Reads every entry added, in the order added, in the background.
    void start();
    bool isStarted() const { return m_started; }
    // Every picture added has been handed over.
    bool isComplete() const { return m_started && m_waiting.empty(); }

signals:
    void completed();

private:
    struct Waiting
    {
        QString entry;
        Apply apply;
    };
    void handOverSettled();

    SkinArchive &m_skin;
    ThreadNotice *m_notice;
    std::vector<Waiting> m_waiting;
    bool m_started = false;
};

} // namespace mirelo
