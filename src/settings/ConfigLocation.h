// Where "config.ini" lives: beside the executable when the program may write
// there (a portable copy, the build folder), otherwise in the user's
// configuration folder.
#pragma once

#include <string>

namespace korvana {

struct ConfigEnvironment {
    std::string xdgConfigHome;  // $XDG_CONFIG_HOME; ignored unless an absolute path
    std::string home;           // the user's home folder
};

// The environment of this process; the home folder falls back to the
// password database when $HOME is unset.
ConfigEnvironment configEnvironmentOfProcess();

// True when a new file can be created in dir by this process.
bool folderIsWritable(const std::string& dir);

// True when exeDir is the folder the program is installed to (installedBinDir
// not empty).
bool isInstalledIn(const std::string& exeDir, const std::string& installedBinDir);

// The full path of the settings file for an executable in exeDir.
// installedBinDir names the folder the program is installed to: an installed
// program keeps its settings with the user even when it may write there (run
// as root), so that nothing lands among the system's programs.
std::string chooseConfigPath(const std::string& exeDir, bool exeDirWritable, const ConfigEnvironment& env,
                             const std::string& installedBinDir = {});

// chooseConfigPath for this process: its environment, its permissions.
std::string configPathForExecutableIn(const std::string& exeDir, const std::string& installedBinDir = {});

// Creates the folders that hold the settings file when they are missing, so
// the first write can land. Failures are left to that write to report.
void createConfigFolder(const std::string& configPath);

}  // namespace korvana
