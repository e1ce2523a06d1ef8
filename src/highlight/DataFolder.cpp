/*
 * Finds the program's data folder from where its executable lies. dataFolderOfProcess reads the
 * executable's path from the system, and dataFolderFor accepts the first candidate that holds the
 * language table. An empty result means there is none, and languageFolders then lists the engine's
 * folder alone.
 */
#include "highlight/DataFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include "highlight/Engine.h"

namespace korvana::highlight {

namespace {

bool isFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string languageTablePath(const std::string& dataFolder) { return dataFolder + "/highlight/languages.tsv"; }

std::vector<std::string> languageFolders(const std::string& dataFolder) {
    std::vector<std::string> folders;
    if (!dataFolder.empty()) folders.push_back(dataFolder + "/highlight");
    folders.push_back(systemLanguageFolder());
    return folders;
}

std::string dataFolderFor(const std::string& exeDir) {
    if (exeDir.empty()) return {};
    for (const std::string& candidate : {exeDir + "/../share/korvana", exeDir + "/share/korvana"})
        if (isFile(languageTablePath(candidate))) return candidate;
    return {};
}

std::string dataFolderOfProcess() {
    std::string path(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    // readlink adds no terminator and cuts a long path without an error, so a result that fills
    // the buffer may be incomplete and is refused.
    if (n <= 0 || std::size_t(n) >= path.size()) return {};
    path.resize(std::size_t(n));
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : dataFolderFor(path.substr(0, slash));
}

}  // namespace korvana::highlight
