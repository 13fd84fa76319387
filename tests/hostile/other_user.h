#pragma once

// The other local user of the hostile tests ("nobody"), for processes forked
// from a test running as root.

#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

namespace mirelo {

namespace hostile {

struct UserIds
{
    uid_t uid;
    gid_t gid;
};

// Looked up before a fork: the child may not call into the name service.
inline UserIds otherUserIds()
{
    const passwd *nobody = ::getpwnam("nobody");
    return nobody ? UserIds{nobody->pw_uid, nobody->pw_gid} : UserIds{65534, 65534};
}

// Makes a forked child that user for good, or ends it with status 3.
inline void becomeUser(UserIds ids)
{
    if (::setgroups(0, nullptr) != 0 || ::setresgid(ids.gid, ids.gid, ids.gid) != 0 ||
        ::setresuid(ids.uid, ids.uid, ids.uid) != 0)
        ::_exit(3);
}

} // namespace hostile

} // namespace mirelo
