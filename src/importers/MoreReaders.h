// The readers of structured sources that share a parsed document or a
// read-only SQLite connection: massCode, SnippetsLab, CherryTree.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "importers/Source.h"

namespace korvana::importers {

// VS Code's file once parsed (see readVsCodeBytes).
bool looksLikeVsCodeDoc(const nlohmann::json& doc);
void readVsCodeDoc(const nlohmann::json& doc, const std::string& file, Sink& sink, int parent = Sink::kTop);

bool looksLikeMassCodeJson(const nlohmann::json& doc);
bool looksLikeSnippetsLab(const nlohmann::json& doc);
void readMassCodeJson(const nlohmann::json& doc, const std::string& file, Sink& sink);
void readMassCodeDb(const std::string& file, Sink& sink, const Limits& limits);
void readSnippetsLab(const nlohmann::json& doc, const std::string& file, Sink& sink, const Limits& limits);

// massCode 5's Markdown vault: the vault's folder or its code/ folder.
bool isMassCodeVault(const std::string& folder);
void readMassCodeVault(const std::string& folder, Sink& sink, const Limits& limits);

// CherryTree: .ctd (XML) bytes, and .ctb (SQLite).
void readCherryTreeXml(std::string_view bytes, const std::string& file, Sink& sink, const Limits& limits);
void readCherryTreeDb(const std::string& file, Sink& sink, const Limits& limits);
// The multi-file folder: <id>/node.xml, subnodes.lst with the children's ids in order.
void readCherryTreeFolder(const std::string& folder, Sink& sink, const Limits& limits);

}  // namespace korvana::importers
