// The library the menu's launcher (korvana-start) opens: $KORVANA_LIBRARY, or
// ~/Korvana. An installed program started in another folder finds no
// "banco.db" there; its error then says where the user's library is.
#pragma once

#include <string>

namespace korvana {

// The library's file name: Korvana opens it in the folder it is started in,
// the launcher's folder holds one, korvana-db reads it when none is named.
inline constexpr const char* kLibraryFileName = "banco.db";

// The launcher's library folder, by the launcher's own rule: korvanaLibrary
// when not empty, otherwise home/Korvana; empty when both are empty. A
// relative folder is taken from the current one, as the launcher would.
std::string launcherLibraryFolder(const std::string& korvanaLibrary, const std::string& home);

// The same from this process's environment ($KORVANA_LIBRARY, $HOME).
std::string launcherLibraryFolderOfProcess();

// The launcher's folder for a program in exeDir: only the installed program
// (exeDir is installedBinDir) is the one korvana-start runs.
std::string launcherLibraryForProgramIn(const std::string& exeDir, const std::string& installedBinDir);

// The paragraph added to the error about the missing file `missingPath`:
// where the launcher's library is and how to open it. Empty when the file is
// there after all, or the folder holds no library file.
std::string launcherLibraryHint(const std::string& launcherFolder, const std::string& missingPath);

// The library a terminal command reads when none is named: kLibraryFileName
// in the current folder, else the one in the launcher's folder. Throws
// std::runtime_error (in Portuguese) when neither exists, unless
// `orLauncher`, which then gives the launcher's.
std::string defaultLibrary(bool orLauncher = false);

// That rule as the commands' help says it.
const std::string& defaultLibraryNote();

}  // namespace korvana
