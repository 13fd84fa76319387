#include "common/private_files.h"

#include "client/write_all.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirelo {

namespace PrivateFiles {

namespace {

constexpr mode_t FolderMode = 0700;
constexpr mode_t FileMode = 0600;
// Deep enough for anything the client makes (it makes no sub-folders at all),
// shallow enough that a planted tree cannot use up the descriptors.
constexpr int MaxFolderDepth = 16;

// Without a trailing separator: "temp/" would make the system resolve a link
// named temp even where the call itself does not follow links.
QByteArray nativePath(const QString &path)
{
    return QFile::encodeName(QDir::cleanPath(path));
}

QString displayPath(const QString &path)
{
    return QDir::toNativeSeparators(QDir::cleanPath(path));
}

[[noreturn]] void refuse(const QString &path, const QString &why)
{
    throw Refused(QStringLiteral("Refusing %1: %2").arg(displayPath(path), why));
}

[[noreturn]] void failWith(const QString &what, const QString &path, int error)
{
    throw Exception(QStringLiteral("%1 %2: %3").arg(what, displayPath(path), QString::fromLocal8Bit(std::strerror(error))));
}

class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    bool close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

// Checks what an opened descriptor names and takes group and other
// permissions away from it.
void checkOpened(int fd, const QString &path, bool folder)
{
    struct stat info{};
    if (::fstat(fd, &info) != 0)
        failWith(QStringLiteral("Cannot examine"), path, errno);
    if (folder ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode))
        refuse(path, folder ? QStringLiteral("it is not a folder") : QStringLiteral("it is not a regular file"));
    if (info.st_uid != ::geteuid())
        refuse(path, QStringLiteral("it belongs to another user"));
    // The user's own permission bits stay as they are.
    if ((info.st_mode & 077) != 0 && ::fchmod(fd, info.st_mode & 0700) != 0)
        failWith(QStringLiteral("Cannot restrict the permissions of"), path, errno);
}

// Opens without following a link at the name. -1 with errno ENOENT when
// missing; every other failure throws.
int openChecked(const QString &path, int flags, bool folder)
{
    const int fd = ::open(nativePath(path).constData(), flags | O_NOFOLLOW | O_CLOEXEC, FileMode);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT)
            return -1;
        // With O_DIRECTORY a link is reported as ENOTDIR, not ELOOP.
        struct stat info{};
        if (error == ELOOP || (::lstat(nativePath(path).constData(), &info) == 0 && S_ISLNK(info.st_mode)))
            refuse(path, QStringLiteral("it is a symbolic link"));
        if (error == ENOTDIR && folder)
            refuse(path, QStringLiteral("it is not a folder"));
        failWith(QStringLiteral("Cannot open"), path, error);
    }
    try {
        checkOpened(fd, path, folder);
    } catch (...) {
        ::close(fd);
        throw;
    }
    return fd;
}

void writeChecked(int fd, const QByteArray &bytes, const QString &path)
{
    if (!writeAll(fd, bytes))
        failWith(QStringLiteral("Cannot write"), path, errno);
}

// Regular files and real sub-folders of the user's own, removed through the
// folder's descriptor so that no name is resolved again on the way.
void removeContents(int folder, int depth)
{
    const int listing = ::dup(folder);
    if (listing < 0)
        return;
    DIR *dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return;
    }
    while (const dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        struct stat info{};
        if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISREG(info.st_mode)) {
            ::unlinkat(folder, name, 0); // errors are passed over
        } else if (S_ISDIR(info.st_mode) && depth < MaxFolderDepth) {
            const int sub = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0)
                continue;
            struct stat opened{};
            const bool own = ::fstat(sub, &opened) == 0 && opened.st_uid == ::geteuid();
            if (own)
                removeContents(sub, depth + 1);
            ::close(sub);
            if (own)
                ::unlinkat(folder, name, AT_REMOVEDIR); // fails when something was left
        }
    }
    ::closedir(dir);
}

} // namespace

void checkOwnFolder(const QString &path)
{
    struct stat info{};
    if (::stat(nativePath(path).constData(), &info) != 0)
        failWith(QStringLiteral("Cannot examine"), path, errno);
    if (!S_ISDIR(info.st_mode))
        refuse(path, QStringLiteral("it is not a folder"));
    if (info.st_uid != ::geteuid())
        refuse(path, QStringLiteral("it belongs to another user"));
    if (info.st_mode & S_IWOTH)
        refuse(path, QStringLiteral("others can write to it"));
}

void ensureFolder(const QString &path)
{
    const QByteArray native = nativePath(path);
    if (::mkdir(native.constData(), FolderMode) != 0 && errno != EEXIST)
        return; // cannot be made: it then simply is not there
    Descriptor fd(openChecked(path, O_RDONLY | O_DIRECTORY, true));
}

bool checkFile(const QString &path)
{
    // Non-blocking, so that a FIFO planted under the name cannot stall the open.
    Descriptor fd(openChecked(path, O_RDONLY | O_NONBLOCK, false));
    return fd.valid();
}

void restrictIfOwn(const QString &path) noexcept
{
    const int raw = ::open(nativePath(path).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (raw < 0)
        return;
    Descriptor fd(raw);
    struct stat info{};
    if (::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
        (info.st_mode & 077) != 0)
        ::fchmod(fd.get(), info.st_mode & 0700);
}

QByteArray readFile(const QString &path, qint64 maxBytes)
{
    Descriptor fd(openChecked(path, O_RDONLY | O_NONBLOCK, false));
    QByteArray bytes;
    if (!fd.valid())
        return bytes;
    const auto tooLarge = [&] { refuse(path, QStringLiteral("it holds more than %1 bytes").arg(maxBytes)); };
    struct stat info{};
    if (maxBytes >= 0 && ::fstat(fd.get(), &info) == 0 && info.st_size > maxBytes)
        tooLarge();
    char chunk[8192];
    for (;;) {
        // A file that grows while it is read is cut at one byte past the bound.
        if (maxBytes >= 0 && bytes.size() > maxBytes)
            tooLarge();
        const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            failWith(QStringLiteral("Cannot read"), path, errno);
        if (n == 0)
            break;
        bytes.append(chunk, n);
    }
    return bytes;
}

void createFile(const QString &path, const QByteArray &bytes)
{
    const int raw = ::open(nativePath(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, FileMode);
    if (raw < 0)
        failWith(QStringLiteral("Cannot create"), path, errno);
    Descriptor fd(raw);
    writeChecked(fd.get(), bytes, path);
    if (!fd.close())
        failWith(QStringLiteral("Cannot write"), path, errno);
}

void appendToFile(const QString &path, const QByteArray &bytes)
{
    Descriptor fd(openChecked(path, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK, false));
    if (!fd.valid())
        failWith(QStringLiteral("Cannot create"), path, ENOENT);
    writeChecked(fd.get(), bytes, path);
    if (!fd.close())
        failWith(QStringLiteral("Cannot write"), path, errno);
}

void replaceFile(const QString &path, const QByteArray &bytes)
{
    static QAtomicInteger<quint32> serial;
    const QFileInfo target(QDir::cleanPath(path));
    const QString temporary = target.absolutePath() + QStringLiteral("/.%1.%2-%3.tmp")
                                                          .arg(target.fileName())
                                                          .arg(qint64(::getpid()))
                                                          .arg(serial.fetchAndAddRelaxed(1));
    const int raw = ::open(nativePath(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           FileMode);
    if (raw < 0)
        failWith(QStringLiteral("Cannot create"), temporary, errno);
    Descriptor fd(raw);
    try {
        writeChecked(fd.get(), bytes, temporary);
        if (::fsync(fd.get()) != 0 || !fd.close())
            failWith(QStringLiteral("Cannot write"), temporary, errno);
        // rename(2) replaces whatever the name held, a link included, in one step.
        if (::rename(nativePath(temporary).constData(), nativePath(path).constData()) != 0)
            failWith(QStringLiteral("Cannot replace"), path, errno);
    } catch (...) {
        ::unlink(nativePath(temporary).constData());
        throw;
    }
}

bool removeFolder(const QString &path)
{
    const QByteArray native = nativePath(path);
    const int raw = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (raw < 0)
        return errno == ENOENT;
    {
        Descriptor fd(raw);
        struct stat info{};
        if (::fstat(fd.get(), &info) != 0 || info.st_uid != ::geteuid())
            return false;
        removeContents(fd.get(), 0);
    }
    // rmdir(2) does not follow a link either: a folder swapped for one meanwhile stays.
    return ::rmdir(native.constData()) == 0 || errno == ENOENT;
}

} // namespace PrivateFiles

} // namespace mirelo
