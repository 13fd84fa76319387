#pragma once

// The working folders beside the executable: hiding them from file managers
// and removing them. Names there are never followed through a link (see
// private_files.h).

#include <QString>

namespace mirelo {

// If path names an existing file or folder, lists its name in the ".hidden"
// file of its folder (the file managers' convention), once. Throws
// PrivateFiles::Refused when ".hidden" is a link or another user's file.
void markHidden(const QString &path);

// Removes the folder with the regular files and real sub-folders in it; true
// when it is gone.
bool deleteFolder(const QString &path);

} // namespace mirelo
