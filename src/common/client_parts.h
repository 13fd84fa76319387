#pragma once

// ClientParts: the client's composition root. main() makes it before the
// window; it reads the skin archive and makes the services over the
// application folder, and the window takes them from here and makes none
// itself. The skin entries of the first paint are being read in the
// background from construction on, so that the window's making of its
// controls and the readers' key derivations overlap; open() and the first
// paint's skin reads take their bytes from that batch.

#include "common/app_layout.h"

#include <QString>
#include <memory>

namespace mirelo {

class AppServices;
class SkinArchive;
class SkinBatch;

class ClientParts
{
public:
    explicit ClientParts(const AppLayout &layout);
    ~ClientParts(); // the services first, then the skin
    ClientParts(const ClientParts &) = delete;
    ClientParts &operator=(const ClientParts &) = delete;

    // Opens the skin archive and makes the services, once. False when a step
    // failed; creationError() then says why and nothing after that step was made.
    bool open();
    bool isOpen() const { return m_services != nullptr; }
    QString creationError() const { return m_creationError; }
    // The first paint's entries nobody has taken by now are dropped.
    void endFirstPaintReads();

    const AppLayout &layout() const { return m_layout; }
    // Only once open() succeeded.
    SkinArchive &skin() const { return *m_skin; }
    AppServices &services() const { return *m_services; }

private:
    AppLayout m_layout;
    std::unique_ptr<SkinBatch> m_firstPaintEntries;
    std::unique_ptr<SkinArchive> m_skin;
    std::unique_ptr<AppServices> m_services;
    QString m_creationError;
    bool m_opened = false;
};

} // namespace mirelo
