/*
 * Builds entities and links in the global state S on a fake host, then checks the codes, keys,
 * names, totals and flow figures derived from them. A fresh S with a new open project is set up
 * before a test body runs; makeEnt and makeLink write into S.P, and E, Lk, ents and links read the
 * stored records back. Tests also set S.txF, S.vis and S.anon directly to see which results
 * follow. The flow index is cached: it notices a changed transaction filter by itself, but needs a
 * new S.vis.gen or a call to flowsDirty for other changes.
 */
#include "core/model.hpp"

#include <gtest/gtest.h>

#include "core/state.hpp"
#include "host/FakeHost.hpp"

namespace cv {
namespace {

struct ModelTest : ::testing::Test {
  FakeHost fake;
  // The host goes in before newProject, which takes its creation time from the host's clock.
  // TearDown clears the global pointer because the fake dies with the fixture.
  void SetUp() override {
    setHost(&fake);
    S = State{};
    S.P = std::make_unique<Project>(newProject());
  }
  void TearDown() override {
    S = State{};
    setHost(nullptr);
  }
};

// Leaving out n gives a line whose count is unknown, which the totals treat differently from a
// count of zero.
TxLine line(double v, std::string h, std::optional<double> n = std::nullopt) {
  TxLine t;
  t.v = v;
  t.h = std::move(h);
  t.n = n;
  return t;
}

TEST_F(ModelTest, NewProjectDefaults) {
  const Project p = newProject();
  EXPECT_EQ(p.name, "Novo projeto");
  EXPECT_FALSE(p.view);
  EXPECT_EQ(p.fmt, "corvela");
  EXPECT_EQ(p.v, 1);
  EXPECT_TRUE(p.seq.empty() && p.ents.empty() && p.links.empty());
  EXPECT_EQ(p.created, fake.epochMs());
  EXPECT_EQ(newProject("Caso X").name, "Caso X");
  // Both projects are made at the same clock reading, so the time alone could not tell their ids
  // apart.
  EXPECT_NE(newProject().id, p.id);
}

// The number comes from a counter kept for the prefix in P->seq, not from how many entities exist.
// Erasing the third person leaves the counter at 3, so the next one gets P-04 and an old code
// never points at a new person.
TEST_F(ModelTest, CodesNeverRepeatWithinAPrefix) {
  EXPECT_EQ(makeEnt("pessoa", "A").code, "P-01");
  EXPECT_EQ(makeEnt("pessoa", "B").code, "P-02");
  const std::string third = makeEnt("pessoa", "C").id;
  EXPECT_EQ(E(third)->code, "P-03");
  S.P->ents.erase(third);
  EXPECT_EQ(makeEnt("pessoa", "D").code, "P-04");
  EXPECT_EQ(makeEnt("navio", "Aurora").code, "O-01");  // not in the catalogue: outro
  EXPECT_EQ(makeEnt("empresa", "E").code, "E-01");
  // Two digits are a minimum width: after 99 comes P-100. nextCode advances the counter itself, so
  // calling it uses up a number even if no entity is made.
  S.P->seq.set("P", 99);
  EXPECT_EQ(nextCode("pessoa"), "P-100");
  EXPECT_EQ(S.P->seq.get("P"), 100);
}

TEST_F(ModelTest, MakeEntCleansItsInput) {
  // A blank label is built from the cleaned fields: bank, then "ag" and the agency, then "c/c" and
  // the account, here trimmed of its spaces.
  const Entity& conta = makeEnt(
      "conta", "  ",
      {{{"banco", "Banco Exemplo"}, {"agencia", "0001"}, {"conta", " 12345-6 "}, {"cpf", "1"}}});
  EXPECT_EQ(conta.label, "Banco Exemplo ag 0001 c/c 12345-6");
  EXPECT_EQ(conta.f.get("conta"), "12345-6");
  EXPECT_FALSE(conta.f.find("cpf"));  // not a field of accounts

  // Label and fields are trimmed first. Eleven digits get the CPF punctuation, and a field that is
  // blank after trimming is not stored at all, so find gives nothing instead of an empty text.
  const Entity& ana = makeEnt("pessoa", " Ana ", {{{"cpf", "52998224725"}, {"rg", "  "}}});
  EXPECT_EQ(ana.label, "Ana");
  EXPECT_EQ(ana.f.get("cpf"), "529.982.247-25");
  EXPECT_FALSE(ana.f.find("rg"));
  EXPECT_EQ(makeEnt("empresa", "X", {{{"cnpj", "1122233300018"}}}).f.get("cnpj"),
            "1122233300018");  // not 14 digits: bare digits
  // Without fields to build a label from, the type's display name stands in.
  EXPECT_EQ(makeEnt("pessoa", "").label, "Pessoa");
  EXPECT_EQ(makeEnt("conta", "").label, "Conta bancária");

  // Extra members are set before the record is stored, under its final id.
  const Entity& placed = makeEnt("outro", "Nota", {}, [](Entity& e) {
    e.id = "fixo";
    e.src = "auto";
    e.x = 10;
  });
  // Comparing addresses shows that makeEnt returns the stored record itself, so later writes
  // through the reference change the project.
  EXPECT_EQ(E("fixo"), &placed);
  EXPECT_EQ(placed.x, 10);
  EXPECT_EQ(ents().back(), &placed);
}

TEST_F(ModelTest, MakeLinkDefaults) {
  // The ends "a" and "b" are not entities of the project: makeLink does not need them to exist.
  const Link& pix = makeLink("a", "b", "pix");
  EXPECT_EQ(pix.arrow, "fwd");
  EXPECT_EQ(pix.g, "conf");
  // Value, count and dates start unset, not zero, so that "not given" stays distinguishable.
  EXPECT_FALSE(pix.val || pix.cnt || pix.d1 || pix.d2);
  EXPECT_EQ(makeLink("a", "b", "ligacao").arrow, "fwd");
  EXPECT_EQ(makeLink("a", "b", "socio").arrow, "none");
  // An unknown kind becomes "outro" and takes the arrow of that kind.
  const Link& odd = makeLink("a", "b", "viagem");
  EXPECT_EQ(odd.k, "outro");
  EXPECT_EQ(odd.arrow, "none");
  EXPECT_EQ(Lk(odd.id), &odd);
  EXPECT_EQ(links().size(), 4u);
}

TEST_F(ModelTest, RepeatedRandomIdsDoNotReplaceRecords) {
  // The same random draw in the same millisecond gives the same id.
  const auto start = fake.seed;
  const std::string e1 = makeEnt("pessoa", "Ana").id;
  const std::string l1 = makeLink(e1, e1, "pix").id;
  // Rewinding the seed replays the draw that gave e1. makeEnt has to see that the id is taken and
  // choose another, or Ana's record would be lost.
  fake.seed = start;
  const std::string e2 = makeEnt("pessoa", "Bia").id;
  fake.seed = start;
  const std::string l2 = makeLink(e2, e2, "ted").id;
  EXPECT_NE(e1, e2);
  EXPECT_NE(l1, l2);
  EXPECT_EQ(ents().size(), 2u);
  EXPECT_EQ(links().size(), 2u);
  EXPECT_EQ(E(e1)->label, "Ana");
  EXPECT_EQ(Lk(l1)->k, "pix");
}

TEST_F(ModelTest, NoOpenProject) {
  // Readers answer as for an empty project, while a write has nowhere to go and throws.
  S.P.reset();
  EXPECT_TRUE(ents().empty());
  EXPECT_EQ(E("x"), nullptr);
  EXPECT_THROW(makeEnt("pessoa", "A"), std::logic_error);
}

// Two writings of one thing must give equal keys, and nullopt means too little is known to match
// by. A CPF needs 11 digits and a CNPJ 14. For accounts the bank loses accents, case and extra
// spaces, and the numbers lose leading zeros: "0001" and "00123" become 1 and 123, while "000"
// leaves nothing and so gives no key.
TEST_F(ModelTest, IdentityKeysOfEveryType) {
  // Phones drop a leading 55 only when more than 11 digits are present: "+55 11 90000-0000" has 13
  // and loses it. Fewer than 8 digits give no key. A 0x address is lowered in case, other
  // addresses keep theirs.
  const struct {
    const char* t;
    const char* label;
    TextMap f;
    std::optional<std::string> key;
  } cases[] = {
      {"pessoa", "", {{{"cpf", "529.982.247-25"}}}, "cpf:52998224725"},
      {"pessoa", "", {{{"cpf", "529.982.247-2"}}}, std::nullopt},
      {"pessoa", "Ana", {}, std::nullopt},
      {"empresa", "", {{{"cnpj", "11.222.333/0001-81"}}}, "cnpj:11222333000181"},
      {"empresa", "", {{{"cnpj", "11222333000"}}}, std::nullopt},
      {"conta",
       "",
       {{{"banco", "Banco Ação"}, {"agencia", "0001"}, {"conta", "00123"}}},
       "conta:BANCO ACAO|1|123"},
      {"conta",
       "",
       {{{"banco", "banco  acao"}, {"agencia", "1"}, {"conta", "123"}}},
       "conta:BANCO ACAO|1|123"},
      {"conta", "", {{{"banco", "X"}, {"conta", "000"}}}, std::nullopt},
      {"pix", "(11) 90000-0000", {}, "pix:11900000000"},
      {"pix", "11 90000 0000", {}, "pix:11900000000"},
      {"pix", " Fulano@Mail.com ", {}, "pix:fulano@mail.com"},
      {"pix", "JOSÉ@X.COM", {}, "pix:josé@x.com"},
      {"pix", "  ", {}, std::nullopt},
      {"telefone", "+55 11 90000-0000", {}, "tel:11900000000"},
      {"telefone", "(11) 90000-0000", {}, "tel:11900000000"},
      {"telefone", "9000-0000", {}, "tel:90000000"},
      {"telefone", "900-0000", {}, std::nullopt},
      {"telefone", "55 9 9000-0000", {}, "tel:55990000000"},  // 11 digits: no country code to drop
      {"telefone", "55 11 9000-0000", {}, "tel:1190000000"},
      {"veiculo", "ABC1234", {}, "placa:ABC1234"},
      {"veiculo", "abc-1d23", {}, "placa:ABC1D23"},
      {"veiculo", "AB12345", {}, std::nullopt},
      {"endereco", "Rua A, 1", {}, std::nullopt},
      {"cripto", "0XABCDEF0123456789ABCDEF", {}, "cripto:0xabcdef0123456789abcdef"},
      {"cripto", "bc1qExampleAddressXYZ", {}, "cripto:bc1qExampleAddressXYZ"},
      {"cripto", "1234567890123456789", {}, std::nullopt},  // 19 characters
      {"online", "https://www.instagram.com/fulano/", {}, "on:instagram.com/fulano"},
      {"online", "http://Instagram.com/fulano", {}, "on:instagram.com/fulano"},
      {"online", "instagram.com/fulano", {}, "on:instagram.com/fulano"},
      {"online", "www.site.com", {}, "on:www.site.com"},
      {"online", "x/", {}, std::nullopt},
      {"evento", "Reunião", {}, std::nullopt},
      {"documento", "Laudo", {}, std::nullopt},
      {"outro", "Qualquer", {}, std::nullopt},
      {"navio", "IMO 9074729", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.t) + " " + c.label);
    // The entity is filled by hand, without makeEnt, so entKey meets the raw writing and must
    // normalise it itself.
    Entity e;
    e.t = c.t;
    e.label = c.label;
    e.f = c.f;
    EXPECT_EQ(entKey(e), c.key);
  }
}

TEST_F(ModelTest, NamesAndSubtitles) {
  EXPECT_EQ(entName(nullptr), "?");
  // This reference is used again after two more makeEnt calls, so stored entities must keep their
  // address as the map grows. Of the flags, those set to "sim" show in the subtitle; "nao" adds
  // nothing.
  Entity& ana =
      makeEnt("pessoa", "Ana",
              {{{"cpf", "52998224725"}, {"pep", "sim"}, {"servidor", "nao"}, {"obrigada", "sim"}}});
  EXPECT_EQ(entName(&ana), "Ana");
  EXPECT_EQ(entSub(ana), "529.982.247-25 · PEP · P. OBRIGADA");
  Entity& conta = makeEnt("conta", "", {{{"conta", "99"}}});
  EXPECT_EQ(entSub(conta), "c/c 99");
  // The subtitle is worked out from the fields on the call, so a direct change to them shows at
  // once.
  conta.f.set("agencia", "12");
  EXPECT_EQ(entSub(conta), "ag 12 c/c 99");
  Entity& navio = makeEnt("outro", "N");
  navio.t = "navio";  // a later version's type
  navio.label = "";
  EXPECT_EQ(entName(&navio), "Outro");
  EXPECT_EQ(entSub(navio), "");
  // Anonymous mode puts the code in place of the name and the type in place of the document number
  // and flags.
  S.anon = true;
  EXPECT_EQ(entName(&ana), "P-01");
  EXPECT_EQ(entSub(ana), "Pessoa");
}

// The key is report number, slash, index. The report number can hold a slash of its own, as in
// "99/2025/3a", so the first slash need not be the border between the two.
TEST_F(ModelTest, CommunicationKeys) {
  const struct {
    const char* h;
    std::optional<std::string> key;
  } cases[] = {
      {"RIF nº 1 · idx 2 · com. 20", "1/2"},
      {"RIF nº12345·idx7", "12345/7"},
      {"ver RIF nº 99/2025 \u00a0·\tidx  3a · com.", "99/2025/3a"},
      {"RIF nº· idx 2", std::nullopt},                // no report number
      {"RIF nº · idx 2", "/2"},                       // a blank one, trimmed
      {"RIF nº 1 · id 2 · RIF nº 5 · idx 6", "5/6"},  // the first place that fits
      {"RIF nº 1 · idx ·", std::nullopt},
      {"RIF n 1 · idx 2", std::nullopt},
      {"PIX RECEBIDO", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.h);
    EXPECT_EQ(txKey(line(0, c.h)), c.key);
  }
}

// A link with lines of two communications of one report, both counted.
struct LinkValuesTest : ModelTest {
  Entity* a = nullptr;
  Entity* b = nullptr;
  Link* l = nullptr;
  void SetUp() override {
    // The base SetUp must come first: it opens the project that the next lines write into.
    ModelTest::SetUp();
    a = &makeEnt("pessoa", "A");
    b = &makeEnt("pessoa", "B");
    l = &makeLink(a->id, b->id, "transf");
    // Each line carries 1000 and a count of 2. Just the second has an end date, so the tests can
    // tell whether d2 is used where present.
    l->tx = {line(1000, "RIF nº 1 · idx 1 · com. 10", 2),
             line(1000, "RIF nº 1 · idx 2 · com. 20", 2)};
    l->tx[0].d = "2025-03-02";
    l->tx[1].d = "2025-01-05";
    l->tx[1].d2 = "2025-04-30";
  }
};

TEST_F(LinkValuesTest, ValuesFollowTheTransactionFilter) {
  EXPECT_EQ(LTX(*l).size(), 2u);
  EXPECT_EQ(linkVal(*l), 2000);
  EXPECT_EQ(linkCnt(*l), 4);
  // The range runs from the earliest start to the latest end: the second line's d2 of 30 April
  // outlasts the first line's 2 March.
  EXPECT_EQ(linkDates(*l), std::pair(std::optional<std::string>("2025-01-05"),
                                     std::optional<std::string>("2025-04-30")));
  EXPECT_EQ(flows(a->id).outV, 2000);
  EXPECT_EQ(flows(b->id).inV, 2000);

  // One line is left, without d2, so its start date serves as both ends.
  S.txF = "1/1";
  EXPECT_EQ(linkVal(*l), 1000);
  EXPECT_EQ(linkCnt(*l), 2);
  EXPECT_EQ(linkDates(*l).first, "2025-03-02");
  EXPECT_EQ(linkDates(*l).second, "2025-03-02");
  EXPECT_EQ(flows(a->id).outV, 1000);  // the index follows the filter

  // No line of the filtered communication: the typed values count.
  S.txF = "9/9";
  l->val = 50;
  l->cnt = 0;
  EXPECT_TRUE(LTX(*l).empty());
  EXPECT_EQ(linkVal(*l), 50);
  EXPECT_EQ(linkCnt(*l), std::nullopt);  // 0 means not given
}

TEST_F(LinkValuesTest, CountsOfReportLinesWithoutCounts) {
  // One unknown count makes the exact total unknown. linkCntMin still adds up what is known, here
  // the statement line's 1, and the value is 1000 + 1000 - 5 = 1995.
  for (TxLine& t : l->tx) t.n.reset();
  l->tx.push_back(line(-5, "extrato: tarifa"));  // a statement line counts 1
  EXPECT_EQ(txN(l->tx[0]), std::nullopt);
  EXPECT_EQ(txN(l->tx[2]), 1);
  EXPECT_EQ(linkCnt(*l), std::nullopt);
  EXPECT_EQ(linkCntMin(*l), 1);
  EXPECT_EQ(linkVal(*l), 1995);
  const Flow fa = flows(a->id);
  EXPECT_EQ(fa.outV, 1995);
  EXPECT_EQ(fa.outN, 1);  // an unknown count is one operation
}

TEST_F(LinkValuesTest, TypedValuesWithoutLines) {
  l->tx.clear();
  // No lines and no typed value give an empty result, not 0.
  EXPECT_FALSE(linkVal(*l));
  l->cnt = 3;
  EXPECT_EQ(linkCnt(*l), 3);
  EXPECT_EQ(linkCntMin(*l), 3);
  l->d1 = "2024-01-02";
  // An empty date counts as missing, so d1 fills in for the end; once d1 goes too, both ends are
  // empty.
  l->d2 = "";
  EXPECT_EQ(linkDates(*l).second, "2024-01-02");
  l->d1.reset();
  EXPECT_EQ(linkDates(*l), std::pair(std::optional<std::string>(), std::optional<std::string>()));
}

TEST_F(ModelTest, FlowIndex) {
  Entity& a = makeEnt("pessoa", "A");
  Entity& b = makeEnt("pessoa", "B");
  Entity& c = makeEnt("pessoa", "C");
  Link& ab = makeLink(a.id, b.id, "pix", [](Link& l) { l.val = 300; });
  Link& cb = makeLink(c.id, b.id, "ted", [](Link& l) {
    l.val = 200;
    l.arrow = "back";  // money from B to C
    l.cnt = 4;
  });
  makeLink(a.id, c.id, "socio", [](Link& l) { l.val = 500; });  // no arrow: no flow
  makeLink(a.id, a.id, "outro");                                // one end at A

  // The link of A to itself adds one to the degree, giving 3 with ab and the "socio" link. The
  // latter's 500 stays out of outV.
  Flow fa = flows(a.id);
  EXPECT_EQ(fa.outV, 300);
  EXPECT_EQ(fa.outN, 1);
  EXPECT_EQ(fa.inV, 0);
  EXPECT_EQ(fa.deg, 3);
  Flow fb = flows(b.id);
  EXPECT_EQ(fb.inV, 300);
  EXPECT_EQ(fb.outV, 200);
  EXPECT_EQ(fb.outN, 4);
  EXPECT_EQ(fb.deg, 2);
  EXPECT_EQ(flows(c.id).inV, 200);
  EXPECT_EQ(flows(c.id).deg, 2);
  // An unknown id gives a zeroed Flow instead of an error.
  EXPECT_EQ(flows("nobody").deg, 0);

  // Visible links only, once visibility is computed again.
  S.vis.L = {ab.id};
  EXPECT_EQ(flows(b.id, true).outV, 0);  // the index is still the old one
  ++S.vis.gen;
  EXPECT_EQ(flows(b.id, true).inV, 300);
  EXPECT_EQ(flows(b.id, true).outV, 0);
  EXPECT_EQ(flows(b.id).outV, 200);

  // Changes show after the index is forgotten.
  cb.val = 250;
  EXPECT_EQ(flows(b.id).outV, 200);
  flowsDirty();
  EXPECT_EQ(flows(b.id).outV, 250);
}

}  // namespace
}  // namespace cv
