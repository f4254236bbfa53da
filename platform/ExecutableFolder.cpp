#include "platform/ExecutableFolder.h"

#include <system_error>

namespace orvane {

std::filesystem::path ExecutableFolder() {
    // The kernel's link names the file that was executed after all links were followed,
    // whatever argv[0] or the working directory say.
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return self.parent_path();
}

}  // namespace orvane
