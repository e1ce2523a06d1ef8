// A snippet table over a fresh file in a temporary directory.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/SnippetTable.h"
#include "support/TestTable.h"

namespace korvana::testing {

class TableFixture : public ::testing::Test {
protected:
    TempDir dir;
    std::string path = dir.file("banco.db");
    SnippetTable table{path};

    void openWith(const std::vector<Row>& rows) {
        writeTable(path, rows);
        table.open();
    }
};

}  // namespace korvana::testing
