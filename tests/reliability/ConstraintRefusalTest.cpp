// A library whose table carries its own rules (CHECK, UNIQUE, NOT NULL)
// refuses some writes: the user reads why in Portuguese first, SQLite's own
// words after, and the file stays as it was.
#include <gtest/gtest.h>

#include <string>

#include "support/FormFixture.h"
#include "support/Files.h"
#include "support/Sql.h"

namespace korvana::testing {
namespace {

std::string tableWith(const std::string& codigo) {
    return "CREATE TABLE snippets (rid INTEGER PRIMARY KEY, ID INTEGER, PARENTID INTEGER, CATEGORIA TEXT, "
           "DESCRICAO TEXT, CODIGO " + codigo + ", NOTAS TEXT);"
           "INSERT INTO snippets (ID, PARENTID, CATEGORIA, DESCRICAO, CODIGO, NOTAS) VALUES "
           "(1, 0, 'A', '-', '', ''), (1, 0, '', 's1', 'one', 'n1'), (1, 0, '', 's2', 'two', 'n2');";
}

TEST(ConstraintRefusal, TheTablesOwnRuleIsExplainedInPortugueseFirst) {
    struct Case {
        const char* what;
        std::string codigo;
        bool addCategory;  // else a save of s1 with `typed`
        const char* typed;
        const char* ours;
        const char* sqlites;
    };
    const Case cases[] = {
        {"CHECK", "TEXT CHECK (length(CODIGO) < 8)", false, "far too long",
         "recusou a gravação: uma regra da tabela \"snippets\" (CHECK) não aceita o valor. Nada foi gravado.",
         "CHECK constraint failed: length(CODIGO) < 8"},
        {"UNIQUE", "TEXT UNIQUE", false, "two",
         "recusou a gravação: uma regra da tabela \"snippets\" (UNIQUE) não deixa dois registros terem o mesmo "
         "valor, e outro registro já o tem. Nada foi gravado.",
         "UNIQUE constraint failed: snippets.CODIGO"},
        {"NOT NULL", "TEXT NOT NULL", true, "",
         "recusou a gravação: uma regra da tabela \"snippets\" (NOT NULL) exige um valor num campo que ficaria "
         "vazio. Nada foi gravado.",
         "NOT NULL constraint failed: snippets.CODIGO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FormFixture fx;
        exec(fx.db(), tableWith(c.codigo));
        fx.start(nullptr);
        ASSERT_TRUE(fx.ui.errors.empty()) << fx.ui.errors[0];
        fx.editMode(true);
        const std::string before = bytesOf(fx.db());
        if (c.addCategory) {
            fx.ui.inputAnswers.push_back("Nova");
            EXPECT_FALSE(fx.run([&] { fx.f().AddPastaClick(Sender::AddPasta); }));
        } else {
            fx.click("s1");
            fx.ui.type(Memo::Codigo, c.typed);
            EXPECT_FALSE(fx.run([&] { fx.f().AtualizaSnipClick(Sender::AtualizaSnip); }));
            EXPECT_EQ(fx.ui.memo[0], c.typed);
        }
        ASSERT_EQ(fx.ui.errors.size(), 1u);
        EXPECT_EQ(fx.ui.errors[0], "A biblioteca \"" + fx.db() + "\" " + c.ours + "\n\n" + c.sqlites + ".");
        EXPECT_EQ(bytesOf(fx.db()), before);
    }
}

}  // namespace
}  // namespace korvana::testing
