/*
 * Turns the KORVANA_LIBRARY and HOME values into the folder of the user's library, then uses it in
 * two ways: to choose a default library path and to word a hint for a program that found no file.
 * Both start from the same folder rule, so they agree on the place. An empty string stands for "no
 * folder" or "no hint" along the way, and the files are only examined, not opened or created.
 */
#include "settings/LauncherLibrary.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "settings/ConfigLocation.h"
#include "text/Terminal.h"

namespace korvana {

namespace fs = std::filesystem;

namespace {

std::string environmentValue(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// Other failures, such as a folder that may not be searched, give false: the file may well be
// there.
bool isMissing(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

// stat follows links, so a link to a regular file counts, while a folder of that name does not.
bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string launcherLibraryFolder(const std::string& korvanaLibrary, const std::string& home) {
    // The launcher reads ${KORVANA_LIBRARY:-$HOME/Korvana}: an empty value counts as unset.
    const fs::path folder = !korvanaLibrary.empty() ? fs::path(korvanaLibrary)
                            : !home.empty()         ? fs::path(home) / "Korvana"
                                                    : fs::path();
    if (folder.empty()) return {};
    std::error_code ec;
    const fs::path absolute = fs::absolute(folder, ec);
    // If the current folder cannot be determined, the path stays relative. Normalizing works on
    // the text alone: "../lib" from /home/u/docs becomes /home/u/lib, with no links resolved.
    return (ec ? folder : absolute).lexically_normal().string();
}

std::string launcherLibraryFolderOfProcess() {
    return launcherLibraryFolder(environmentValue("KORVANA_LIBRARY"), environmentValue("HOME"));
}

std::string launcherLibraryForProgramIn(const std::string& exeDir, const std::string& installedBinDir) {
    // The empty result for any other program makes launcherLibraryHint stay silent.
    return isInstalledIn(exeDir, installedBinDir) ? launcherLibraryFolderOfProcess() : std::string();
}

std::string launcherLibraryHint(const std::string& launcherFolder, const std::string& missingPath) {
    // An empty folder must stop here, or the path below would be the bare file name, looked up in
    // the current folder.
    if (launcherFolder.empty() || !isMissing(missingPath)) return {};
    const std::string library = (fs::path(launcherFolder) / kLibraryFileName).string();
    if (!isRegularFile(library)) return {};
    return "A sua biblioteca do Korvana está em \"" + library +
           "\". Para abri-la, rode o comando \"korvana-start\" ou abra o Korvana pelo menu de aplicativos.";
}

namespace {

// The launcher's library, by the launcher's own rule; with neither
// $KORVANA_LIBRARY nor $HOME there is none, and ./Korvana is named instead.
std::string launcherLibrary() {
    const std::string folder = launcherLibraryFolderOfProcess();
    return (std::filesystem::path(folder.empty() ? "Korvana" : folder) / kLibraryFileName).string();
}

}  // namespace

std::string defaultLibrary(bool orLauncher) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // The link itself is examined, so a broken link still counts as present and is chosen over the
    // launcher's library. A failed check counts as absent.
    if (fs::exists(fs::symlink_status(kLibraryFileName, ec))) return kLibraryFileName;
    const std::string launcher = launcherLibrary();
    // With orLauncher the path is returned unchecked, so the caller may get a file that does not
    // exist yet.
    if (orLauncher || fs::exists(fs::symlink_status(launcher, ec))) return launcher;
    throw std::runtime_error("Nenhuma biblioteca: não há " + inQuotes(kLibraryFileName) + " na pasta atual nem em " +
                             inQuotes(fs::path(launcher).parent_path().string()) +
                             ". Indique o arquivo da biblioteca.");
}

const std::string& defaultLibraryNote() {
    static const std::string note = std::string("(sem BIBLIOTECA: ") + kLibraryFileName +
                                    " na pasta atual, senão em $KORVANA_LIBRARY ou ~/Korvana)";
    return note;
}

}  // namespace korvana
