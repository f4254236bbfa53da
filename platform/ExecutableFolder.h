// Where the running program's own file lies: the folder the photograph is looked up in.
#pragma once

#include <filesystem>

namespace orvane {

// The folder of the executable file itself, with every symbolic link on the way resolved: a
// launcher in bin/ that links to the program leads to the program's private folder, not to
// bin/. Empty when the system cannot tell, so a name joined to it is then looked up in the
// working directory.
std::filesystem::path ExecutableFolder();

}  // namespace orvane
