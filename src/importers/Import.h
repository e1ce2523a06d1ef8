// korvana-db import and the window's "Importar de outro programa...": a
// source read whole into a plan first (nothing written), then, unless it is
// a dry run, a copy of the library and one write transaction that adds one
// new top-level category holding the source's whole tree.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "importers/Plan.h"
#include "importers/Source.h"

namespace korvana::importers {

enum class Format { VsCode, Folder, Pet, MassCode, SnippetsLab, CherryTree };

// The --from names: vscode, folder, pet, masscode, snippetslab, cherrytree.
std::optional<Format> formatNamed(std::string_view name);
std::string formatName(Format f);   // the --from name
std::string programName(Format f);  // "VS Code", ... as the new category shows it
// Every --from name, for the usage.
std::string formatNames();

// The format of `source`, recognised from its content. ImportError when
// it is none of them (or an encrypted CherryTree file).
Format detectFormat(const std::string& source, const Limits& limits = {});

struct Prepared {
    Format format = Format::Folder;
    std::string source;
    Plan plan{Limits{}};
};

// Reads `source` whole. ImportError for a source that cannot be read.
Prepared prepare(const std::string& source, std::optional<Format> from, const Limits& limits = {});

struct Written {
    std::string category;  // the new category's name
    std::int32_t categoryId = 0;
    std::string backup;  // where the copy of the library went
};

// Called now and then while the records are written: done, of total.
using Progress = std::function<void(std::size_t done, std::size_t total)>;

// The copy, then the plan's records in one transaction. `date` is AAAA-MM-DD.
// ImportError when the library cannot be written (nothing written then).
Written write(const Prepared& prepared, const std::string& library, const std::string& date,
              const Progress& progress = {});

// The report both runs print: the format, the counts, every item that does
// not come across exactly.
std::vector<std::string> reportLines(const Prepared& prepared);

// "3 categorias e 1 snippet".
std::string contents(const Plan& plan);

// The new category's name for `date` ("VS Code (importado em 2027-01-03)").
std::string categoryName(Format f, const std::string& date);

}  // namespace korvana::importers
