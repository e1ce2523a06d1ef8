// Where the program's own data lives: the language table and the language
// files the engine lacks. Installed, it is <prefix>/share/korvana beside
// <prefix>/bin; in the build tree, share/korvana beside the executables.
#pragma once

#include <string>
#include <vector>

namespace korvana::highlight {

// The first of exeDir/../share/korvana and exeDir/share/korvana that holds
// the language table; empty when neither does.
std::string dataFolderFor(const std::string& exeDir);
// dataFolderFor the folder of this process's executable.
std::string dataFolderOfProcess();

// The language table of a data folder.
std::string languageTablePath(const std::string& dataFolder);
// Where the engine looks for a language file: ours first, then its own.
std::vector<std::string> languageFolders(const std::string& dataFolder);

}  // namespace korvana::highlight
