#pragma once

// Settings: the distributor's packaged settings (the skin archive's
// config.ini) and the user's local settings file with its one option. The
// application key, secret and nick stay protected as read and are decrypted
// at each use, so a value that does not decode fails the request that needs
// it, not the start; the links are decrypted once, when they are read.

#include "cipher/cipher.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace mirelo {

class SkinArchive;

class Settings
{
public:
    // localSettingsPath: the local config.ini (it need not exist).
    explicit Settings(const QString &localSettingsPath);

    Settings(const Settings &) = delete;
    Settings &operator=(const Settings &) = delete;

    // Reads the archive's "config.ini"; an entry that cannot be read reads as
    // no settings at all. Throws CipherException at the first protected link
    // that does not decode; the values read before it are kept.
    void loadPackaged(const SkinArchive &skin);

    // The local file's "deltmp" into keepCache(), when the file exists.
    void readLocal();
    // keepCache() into the local file, when it exists; it is never made here.
    // Throws Exception when the file cannot be read or replaced.
    void writeLocal() const;
    QString localSettingsPath() const { return m_localSettingsPath; }

    // A protected value of the packaged settings as plain bytes, with the
    // build's key. Throws CipherException when it does not decode.
    QByteArray decryptValue(const QByteArray &value) const;

    // Decrypted at every call; throw CipherException when they do not decode.
    QString appKey() const;
    QByteArray appSecret() const;
    QString nickName() const;
    // Replaces a stored credential with another protected value, decrypted at
    // its next use like the packaged one (tests bring credentials that do not decode).
    enum class Credential { AppKey, AppSecret, NickName };
    void setProtectedCredential(Credential which, const QByteArray &protectedValue);

    // Plain packaged settings.
    QString caption() const { return m_caption; }
    QString keyword() const { return m_keyword; } // the start keyword; empty before loadPackaged
    // The gateway that replaces the built-in one when not empty.
    QString gateway() const { return m_gateway; }
    void setGateway(const QString &gateway) { m_gateway = gateway; }

    // The gateway and every link that begins with from + "/" begin with to
    // instead: the demo gateway's links follow the port it was started on.
    void moveOrigin(const QString &from, const QString &to);

    // Links of the quick channels, toolbar and item menu (decrypted).
    QString womenswearUrl() const { return m_womenswearUrl; }
    QString menswearUrl() const { return m_menswearUrl; }
    QString crownShopsUrl() const { return m_crownShopsUrl; }
    QString mallUrl() const { return m_mallUrl; }
    QString gamesPageUrl() const { return m_gamesPageUrl; }
    QString helpPageUrl() const { return m_helpPageUrl; }
    QString similarItemsTemplate() const { return m_similarItemsTemplate; } // the similar-items template
    // Fixed outside addresses: built-in defaults, replaced by plain packaged
    // keys of the same names when present and not empty.
    QString helpUrl() const { return m_helpUrl; }
    QString game3366Url() const { return m_game3366Url; }
    QString game4399Url() const { return m_game4399Url; }
    QString game7k7kUrl() const { return m_game7k7kUrl; }

    // The cache option: keep the picture cache from one run to the next.
    bool keepCache() const { return m_keepCache; }
    void setKeepCache(bool keep) { m_keepCache = keep; }
    // Nothing sets it: the cashback sort button stays hidden.
    bool showCashback() const { return m_showCashback; }

private:
    QString m_localSettingsPath;
    // The schedule of the build's key, made once: every request decrypts three
    // protected values with it.
    std::unique_ptr<const CipherContext> m_cipherContext;
    QByteArray m_appKey, m_appSecret, m_nickName; // still protected
    QString m_womenswearUrl, m_menswearUrl, m_crownShopsUrl, m_mallUrl, m_gamesPageUrl, m_helpPageUrl, m_similarItemsTemplate;
    QString m_caption, m_keyword, m_gateway;
    QString m_helpUrl, m_game3366Url, m_game4399Url, m_game7k7kUrl;
    bool m_keepCache = false;
    bool m_showCashback = false;
};

} // namespace mirelo
