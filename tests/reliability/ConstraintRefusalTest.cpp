// A library whose table carries its own rules (CHECK, UNIQUE, NOT NULL)
// refuses some writes: the user reads why in Portuguese first, SQLite's own
// words after, and the file stays as it was.
#include <gtest/gtest.h>

#include <string>

#include "support/Files.h"
#include "support/FormFixture.h"
#include "support/Sql.h"

namespace korvana::testing {
namespace {

enum class Write { Save, AddCategory, Rename };

std::string tableWith(const std::string& codigo, const std::string& descricao = "TEXT") {
    return "CREATE TABLE snippets (rid INTEGER PRIMARY KEY, ID INTEGER, PARENTID INTEGER, CATEGORIA TEXT, "
           "DESCRICAO " +
           descricao + ", CODIGO " + codigo +
           ", NOTAS TEXT);"
           "INSERT INTO snippets (ID, PARENTID, CATEGORIA, DESCRICAO, CODIGO, NOTAS) VALUES "
           "(1, 0, 'A', '-', '', ''), (1, 0, '', 's1', 'one', 'n1'), (1, 0, '', 's2', 'two', 'n2');";
}

TEST(ConstraintRefusal, TheTablesOwnRuleIsExplainedInPortugueseFirst) {
    struct Case {
        const char* what;
        std::string codigo, descricao;
        Write write;
        const char* typed;  // the code saved into s1, or its new name
        const char* ours;
        const char* sqlites;
    };
    const Case cases[] = {
        {"CHECK", "TEXT CHECK (length(CODIGO) < 8)", "TEXT", Write::Save, "far too long",
         "recusou a gravação: uma regra da tabela \"snippets\" (CHECK) não aceita o valor. Nada foi gravado.",
         "CHECK constraint failed: length(CODIGO) < 8"},
        {"CHECK on a rename", "TEXT", "TEXT CHECK (length(DESCRICAO) < 8)", Write::Rename, "far too long",
         "recusou a gravação: uma regra da tabela \"snippets\" (CHECK) não aceita o valor. Nada foi gravado.",
         "CHECK constraint failed: length(DESCRICAO) < 8"},
        {"UNIQUE", "TEXT UNIQUE", "TEXT", Write::Save, "two",
         "recusou a gravação: uma regra da tabela \"snippets\" (UNIQUE) não deixa dois registros terem o mesmo "
         "valor, e outro registro já o tem. Nada foi gravado.",
         "UNIQUE constraint failed: snippets.CODIGO"},
        {"NOT NULL", "TEXT NOT NULL", "TEXT", Write::AddCategory, "",
         "recusou a gravação: uma regra da tabela \"snippets\" (NOT NULL) exige um valor num campo que ficaria "
         "vazio. Nada foi gravado.",
         "NOT NULL constraint failed: snippets.CODIGO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FormFixture fx;
        exec(fx.db(), tableWith(c.codigo, c.descricao));
        fx.start(nullptr);
        ASSERT_TRUE(fx.ui.errors.empty()) << fx.ui.errors[0];
        fx.editMode(true);
        const std::string before = bytesOf(fx.db());
        if (c.write == Write::AddCategory) {
            fx.ui.inputAnswers.push_back("Nova");
            EXPECT_FALSE(fx.run([&] { fx.f().AddPastaClick(Sender::AddPasta); }));
        } else if (c.write == Write::Rename) {
            fx.click("s1");
            EXPECT_FALSE(fx.run([&] { fx.f().ListaEdited(fx.node("s1"), c.typed); }));
            EXPECT_NE(fx.node("s1"), nullptr);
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
