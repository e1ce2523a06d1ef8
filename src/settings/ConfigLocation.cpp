/*
 * Finds the path of the settings file and makes its folder. configPathForExecutableIn gathers the
 * process's environment and the folder's permission, then hands them to chooseConfigPath, which
 * picks between the executable's folder and the user's. createConfigFolder is a separate step for
 * the chosen path and must run before the file is written. Nothing is remembered between calls.
 */
#include "settings/ConfigLocation.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace korvana {

namespace fs = std::filesystem;

namespace {

const char* const kFileName = "config.ini";
const char* const kFolderName = "korvana";

std::string environmentValue(const char* name) {
    const char* v = std::getenv(name);
    // getenv gives null for an unset variable; unset and empty look the same to callers.
    return v ? std::string(v) : std::string();
}

bool sameFolder(const std::string& a, const std::string& b) {
    std::error_code ec;
    // Compares the actual folders, so a symbolic link matches its target. When that fails, for
    // instance because neither path exists, the spelling decides: "/opt/x/../bin" equals
    // "/opt/bin".
    if (fs::equivalent(a, b, ec)) return true;
    return fs::path(a).lexically_normal() == fs::path(b).lexically_normal();
}

std::string userConfigBase(const ConfigEnvironment& env) {
    // A relative value is invalid by the base-directory rules and is ignored.
    if (!env.xdgConfigHome.empty() && env.xdgConfigHome.front() == '/') return env.xdgConfigHome;
    if (!env.home.empty()) return (fs::path(env.home) / ".config").string();
    return {};
}

}  // namespace

ConfigEnvironment configEnvironmentOfProcess() {
    ConfigEnvironment env{environmentValue("XDG_CONFIG_HOME"), environmentValue("HOME")};
    if (env.home.empty()) {
        // The returned record belongs to the C library and later calls may overwrite it, so the
        // folder is copied at once.
        if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir) env.home = pw->pw_dir;
    }
    return env;
}

bool folderIsWritable(const std::string& dir) {
    // Creating a file takes write and search permission on the folder.
    return !dir.empty() && ::access(dir.c_str(), W_OK | X_OK) == 0;
}

bool isInstalledIn(const std::string& exeDir, const std::string& installedBinDir) {
    return !installedBinDir.empty() && sameFolder(exeDir, installedBinDir);
}

std::string chooseConfigPath(const std::string& exeDir, bool exeDirWritable, const ConfigEnvironment& env,
                             const std::string& installedBinDir) {
    const bool installed = isInstalledIn(exeDir, installedBinDir);
    // A writable, not installed "/opt/tool" gives "/opt/tool/config.ini"; otherwise a home of
    // "/home/u" without XDG_CONFIG_HOME gives "/home/u/.config/korvana/config.ini".
    if (!installed && exeDirWritable) return (fs::path(exeDir) / kFileName).string();
    const std::string base = userConfigBase(env);
    // Without any home there is no better place; the write will say it failed.
    if (base.empty()) return (fs::path(exeDir) / kFileName).string();
    return (fs::path(base) / kFolderName / kFileName).string();
}

std::string configPathForExecutableIn(const std::string& exeDir, const std::string& installedBinDir) {
    return chooseConfigPath(exeDir, folderIsWritable(exeDir), configEnvironmentOfProcess(), installedBinDir);
}

void createConfigFolder(const std::string& configPath) {
    const fs::path folder = fs::path(configPath).parent_path();
    // A bare file name has no parent folder to create.
    if (folder.empty()) return;
    std::error_code ec;
    // The error_code form reports failure without throwing, and an existing folder is no error.
    fs::create_directories(folder, ec);
}

}  // namespace korvana
