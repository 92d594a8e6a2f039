// Driver modules: the Linux stand-in for the kernel drivers a system has
// installed. When the library starts it loads the shared objects of its
// drivers folder and those that TARVEX_DRIVERS names, and calls each one's
// entry point once (include/tarvex_device.h). Nothing here makes the library
// fail: a module that cannot be loaded or started costs one line on standard
// error and is skipped.
#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/start_up.h"
#include "tarvex_device.h"

namespace tarvex::platform {
namespace {

// Beside the library's own file, so that the build tree works as an
// installation does (<libdir>/tarvex/drivers).
constexpr char kDriversFolder[] = "/" TARVEX_DRIVERS_SUBDIR;

void report(const std::string& path, const std::string& reason) {
    std::fprintf(stderr, "tarvex: driver module %s skipped: %s\n", path.c_str(), reason.c_str());
}

// The folder of the file this code was loaded from ("" if unknown).
std::string libraryFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&startDrivers), &info) == 0 || info.dli_fname == nullptr) return {};
    std::string_view file = info.dli_fname;
    size_t slash = file.rfind('/');
    if (slash == std::string_view::npos) return ".";
    return std::string(slash == 0 ? "/" : file.substr(0, slash));
}

// The modules of a folder, in the order of their names.
std::vector<std::string> modulesIn(const std::string& folder) {
    std::vector<std::string> paths;
    DIR* directory = opendir(folder.c_str());
    if (directory == nullptr) return paths;
    while (const dirent* entry = readdir(directory)) {
        std::string_view name = entry->d_name;
        if (name.size() > 3 && name.ends_with(".so")) paths.push_back(folder + "/" + std::string(name));
    }
    closedir(directory);
    std::sort(paths.begin(), paths.end());
    return paths;
}

class ModuleLoader {
public:
    void loadFolder(const std::string& folder) {
        for (const std::string& path : modulesIn(folder)) load(path);
    }

    void load(const std::string& path) {
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            const char* error = dlerror();
            report(path, error != nullptr ? error : "it cannot be loaded");
            return;
        }
        // The same file named twice, or already linked by the program and
        // entered under another name, is one module: it is entered once.
        if (std::find(entered_.begin(), entered_.end(), module) != entered_.end()) {
            dlclose(module);
            return;
        }
        auto entry = reinterpret_cast<tarvex_driver_entry_fn>(dlsym(module, TARVEX_DRIVER_ENTRY_NAME));
        if (entry == nullptr) {
            report(path, "it has no entry point " TARVEX_DRIVER_ENTRY_NAME);
            dlclose(module);
            return;
        }
        entered_.push_back(module);
        // A module that refused stays loaded all the same: code of it may
        // still be referenced (it is to leave no device behind).
        if (uint32_t error = entry(TARVEX_DEVICE_INTERFACE_VERSION); error != 0)
            report(path, "its entry point refused to start (error " + std::to_string(error) + ")");
    }

private:
    std::vector<void*> entered_;
};

}  // namespace

void startDrivers() {
    ModuleLoader loader;
    if (std::string folder = libraryFolder(); !folder.empty()) loader.loadFolder(folder + kDriversFolder);
    const char* list = std::getenv("TARVEX_DRIVERS");
    if (list == nullptr) return;
    std::string_view rest = list;
    while (!rest.empty()) {
        size_t colon = rest.find(':');
        std::string path(rest.substr(0, colon));
        rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
        if (path.empty()) continue;
        struct stat status {};
        if (stat(path.c_str(), &status) != 0) {
            report(path, std::error_code(errno, std::generic_category()).message());
        } else if (S_ISDIR(status.st_mode)) {
            loader.loadFolder(path);
        } else {
            loader.load(path);
        }
    }
}

}  // namespace tarvex::platform
