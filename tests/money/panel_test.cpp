// The money panel on the analysis tab: its texts and rows on the tracing
// fixture, its controls, and the check against a communication's involved
// list.
#include <gtest/gtest.h>

#include <regex>

#include "core/json.hpp"
#include "core/prefs.hpp"
#include "core/selection.hpp"
#include "money/panel.hpp"
#include "money_fixture.hpp"

namespace cv {
namespace {

// Works the money panel through the events its controls send and reads back the markup the fake
// host holds for the analysis tab. traceAll() runs a trace with every limit off except the hops,
// click() and change() send one event and settle the host, and ids(), flows() and check() cut out
// the part a test looks at. Three places hold options and are checked apart: S.mf is the current
// choice, local storage keeps it, and S.money->opt is the copy the shown path was run with.
// EnvTest adds documents, an involved list and two lines for the comparison with a communication.
const std::string NB = "\u00a0";  // between "R$" and the amount

struct PanelTest : MoneyTest {
  std::string panel() { return fake.html["pAnal"]; }
  // Replaces S.mf completely, so options a test set earlier are gone afterwards. Selection keys
  // carry "e:" for entities and "l:" for links, hence the prefix.
  void traceAll(const std::vector<std::string>& seeds = {"T"}) {
    S.mf = all();
    std::vector<std::string> keys;
    for (const auto& id : seeds) keys.push_back("e:" + id);
    select(keys);
    runMoney();
    fake.settle();
  }
  // The ids in the order the markup names them through an attribute.
  static std::vector<std::string> ids(const std::string& html, const std::string& attr) {
    // The attribute name goes into the pattern as it stands, so a caller can narrow it by context,
    // as "<tr data-l" does for table rows. Order and duplicates are kept, which lets a test check
    // sorting.
    std::vector<std::string> out;
    const std::regex re(attr + "=\"([^\"]*)\"");
    for (std::sregex_iterator it(html.begin(), html.end(), re), end; it != end; ++it) out.push_back((*it)[1]);
    return out;
  }
  std::string flows() {
    const std::string p = panel();
    // The list ends where the last row's closing tag meets the list's own, so data-l attributes
    // elsewhere in the panel are not counted. Without a list the result is empty.
    const auto at = p.find("id=\"mfFlows\"");
    return at == std::string::npos ? std::string() : p.substr(at, p.find("</div></div>", at) - at);
  }
  void click(std::string target, std::string act = {}, std::string id = {}) {
    Event ev;
    ev.type = "click";
    ev.target = std::move(target);
    ev.act = std::move(act);
    ev.id = std::move(id);
    send(ev);
  }
  void change(std::string target, std::string value) {
    Event ev;
    ev.type = "change";
    ev.target = std::move(target);
    ev.value = std::move(value);
    send(ev);
  }
  // Adds n new entities, each receiving one flow of 10. The forward arrow matters, since a trace
  // follows only links that have a direction.
  void setLinks(int n, const std::string& from, const std::string& prefix) {
    for (int i = 0; i < n; ++i) {
      const std::string to = makeEnt("pessoa", prefix + std::to_string(i)).id;
      makeLink(from, to, "pix", [](Link& l) {
        l.arrow = "fwd";
        l.val = 10;
      });
    }
  }
};

TEST_F(PanelTest, SummaryGroupsAndFlowsOfTheFixture) {
  traceAll();
  const std::string p = panel();
  EXPECT_NE(p.find("<b>11 entidade(s) · 15 fluxo(s)</b><div>Alvo(s): T</div>"), std::string::npos);
  const std::vector<std::string> groups{
      "Entrada · salto 3</span> <span>1 fluxo(s) · R$" + NB + "40,00",
      "Entrada · salto 2</span> <span>1 fluxo(s) · R$" + NB + "700,00",
      "Entrada · salto 1</span> <span>3 fluxo(s) · R$" + NB + "650,00",
      "Saída · salto 1</span> <span>2 fluxo(s) · R$" + NB + "3.000,00",
      "Saída · salto 2</span> <span>4 fluxo(s) · R$" + NB + "850,00",
      "Saída · salto 3</span> <span>4 fluxo(s) · R$" + NB + "370,00"};
  // Each search starts where the last group was found, so the order is checked too: incoming from
  // hop 3 to 1, then outgoing from 1 to 3. The counts 1 + 1 + 3 + 2 + 4 + 4 give the 15 flows of
  // the summary.
  std::size_t at = 0;
  for (const auto& g : groups) {
    const auto found = p.find(g, at);
    ASSERT_NE(found, std::string::npos) << g;
    at = found;
  }
  EXPECT_NE(p.find("<b>1 fluxo(s) voltam ao alvo</b> (possível circularidade: hipótese a verificar).</div>"),
            std::string::npos);
  // F receives from B, C and D, which makes the three entries.
  EXPECT_NE(p.find("<div class=\"lbl\">Pontos de concentração</div><div class=\"linkrow\" data-e=\"F\"><span>F</span>"
                   "<span>3 entradas no caminho</span></div>"),
            std::string::npos);
  // K→G, T→A, X→T, W→K, B→T, Y→X, A→B 300, A→C, A→B 200, A→D, B→F, C→F,
  // D→F, F→A, D→C.
  EXPECT_EQ(ids(flows(), "data-l"), (std::vector<std::string>{"l14", "l1", "l11", "l17", "l9", "l12", "l2", "l4", "l3",
                                                              "l5", "l6", "l7", "l8", "l10", "l16"}));
  EXPECT_NE(p.find("<div class=\"lbl\">Fluxos (15)</div>"), std::string::npos);
  // The arrow and number give direction and hop: X → T comes in at the first hop.
  EXPECT_NE(p.find("data-l=\"l11\"><span style=\"color:#2b8a3e\">←1</span><span>X → T</span><span class=\"money\">R$" +
                   NB + "500,00</span>"),
            std::string::npos);
  for (const char* text :
       {"<div class=\"lbl\" style=\"color:#e8590c\">Seguir o dinheiro</div><div class=\"fine\">Selecione um ou mais "
        "alvos (Shift + clique) e siga os vínculos financeiros <b>com seta</b>, salto a salto.</div>",
        "<button data-act=\"mfDir\" data-id=\"both\" class=\"on\">Os dois</button>",
        "\"Maiores fluxos por entidade\" segue, a cada salto, só os N maiores valores de cada entidade. Mantém o "
        "gráfico legível em RIF grande; use \"Todos\" para o levantamento completo. \"Comunicação\" limita o mapa, os "
        "valores e o relatório aos lançamentos de um só indexador, para conferir com o Envolvidos daquela "
        "comunicação.",
        "Respeitar a ordem das datas (só segue se o próximo fluxo não for anterior)",
        "Atravessar titularidade (pessoa ↔ conta própria)", "Mostrar só o caminho (esconder o resto do mapa)",
        "<option value=\"0\" selected>Todos</option>", "placeholder=\"opcional\" value=\"\"",
        "<option value=\"\">Todas as comunicações do projeto</option><option value=\"1000/2\">idx 2 · COOPERATIVA SUL · "
        "01/01/2025 (RIF 1000) — alvo: Titular</option>",
        ">$ Seguir o dinheiro (1 alvo)</button>", ">Abrir em nova aba</button>",
        "id=\"mfDoc\">Relatório Word</button>", ">Limpar</button>",
        "O caminho mostra por onde os vínculos financeiros registrados permitem seguir. Sozinho, não demonstra que os "
        "mesmos recursos percorreram todo o trajeto (o dinheiro se mistura na conta). Use as datas e os valores para "
        "testar a hipótese."})
    EXPECT_NE(p.find(text), std::string::npos) << text;
  // Only the path shown: the columns are the run's, not an edit.
  EXPECT_EQ(p.find("mfCols"), std::string::npos);
  EXPECT_EQ(p.find("mfIdxDoc"), std::string::npos);
}

TEST_F(PanelTest, RunButtonAndCommunicationSelect) {
  struct Case {
    std::vector<std::string> sel;
    std::string button;
    bool select;
  };
  // The button counts the selected targets and is disabled without one. The last member tells
  // whether the list of communications is offered, which needs a target that has a role or lines
  // in one.
  for (const Case& c : std::vector<Case>{
           {{}, "<button class=\"btn primary\" id=\"mfRun\" disabled>$ Seguir o dinheiro</button>", false},
           {{"e:T"}, "id=\"mfRun\">$ Seguir o dinheiro (1 alvo)</button>", true},
           {{"e:T", "e:A"}, "id=\"mfRun\">$ Seguir o dinheiro (2 alvos)</button>", true},
           // In no communication and without lines of an indexer.
           {{"e:G"}, "id=\"mfRun\">$ Seguir o dinheiro (1 alvo)</button>", false}}) {
    SCOPED_TRACE(c.button);
    select(c.sel);
    showTab("anal");
    EXPECT_NE(panel().find(c.button), std::string::npos);
    EXPECT_EQ(panel().find("id=\"mfCom\"") != std::string::npos, c.select);
  }
}

TEST_F(PanelTest, LongListsAreCut) {
  // T already sends 1 flow (T→A), K 1 (K→G): 299 more make 301.
  setLinks(299, "T", "N");
  S.mf = all();
  // One hop outwards keeps the fixture's other flows out of the count. No limit per entity
  // applies, because all() sets topK to 0.
  S.mf.hops = 1;
  S.mf.dir = "out";
  select({"e:T"});
  runMoney();
  EXPECT_NE(panel().find("Fluxos (301)"), std::string::npos);
  // 300 rows are drawn and the remaining one is only mentioned in the note, while the page in the
  // new tab has all 301.
  EXPECT_EQ(ids(flows(), "data-l").size(), 300u);
  EXPECT_NE(panel().find("<div class=\"fine\">+1 fluxos. Veja todos na nova aba.</div>"), std::string::npos);
  click("mfTab");
  ASSERT_EQ(fake.tabs.size(), 1u);
  EXPECT_EQ(ids(fake.tabs[0], "<tr data-l").size(), 301u);

  // Seven entities that each receive three path flows: six are listed.
  for (int i = 0; i < 7; ++i) {
    const std::string to = makeEnt("pessoa", "C" + std::to_string(i)).id;
    for (int j = 0; j < 3; ++j) makeLink("T", to, "pix", [](Link& l) {
        l.arrow = "fwd";
        l.val = 5;
      });
  }
  // The shown path is a result of the last run, so the new links count only after another one.
  runMoney();
  // The path keeps all seven and the panel draws six, so the cut belongs to the drawing and not to
  // the trace.
  EXPECT_EQ(S.money->conc.size(), 7u);
  const std::string p = panel();
  const auto conc = p.substr(p.find("Pontos de concentração"));
  EXPECT_EQ(ids(conc.substr(0, conc.find("mfTab")), "data-e").size(), 6u);
}

TEST_F(PanelTest, OptionsAreSavedAndReRunWhileAPathIsShown) {
  // Without a path an option is only saved.
  showTab("anal");
  click("mfDir", "mfDir", "in");
  EXPECT_EQ(S.mf.dir, "in");
  EXPECT_FALSE(S.money);
  EXPECT_EQ(readMF().dir, "in");
  EXPECT_NE(panel().find("data-id=\"in\" class=\"on\""), std::string::npos);

  traceAll();
  // Checking the path's own copy of the options shows that the trace was run again and the choice
  // not merely saved.
  change("mfHops", "1");
  EXPECT_EQ(S.money->opt.mf.hops, 1);
  // Hop 1 has two outgoing and three incoming flows, 2 + 3 = 5.
  EXPECT_EQ(flowCount(*S.money), 5);
  EXPECT_EQ(readMF().hops, 1);
  change("mfHops", "3");
  // The hops are back at 3, so the drop from 15 flows to 7 comes from the minimum alone.
  change("mfMin", "200");
  EXPECT_EQ(S.mf.minVal, 200);
  EXPECT_EQ(flowCount(*S.money), 7);
  EXPECT_NE(panel().find("value=\"200\""), std::string::npos);
  // Text that is no number and an empty field both remove the minimum, and all 15 flows return.
  for (const char* bad : {"abc", ""}) {
    change("mfMin", bad);
    EXPECT_FALSE(S.mf.minVal) << bad;
    EXPECT_EQ(flowCount(*S.money), 15);
  }
  change("mfTop", "3");
  EXPECT_EQ(S.money->opt.mf.topK, 3);
  change("mfTop", "7");  // not offered
  EXPECT_EQ(S.mf.topK, 3);
  change("mfTop", "0");
  // topK is back at 0 first, so the change is due to ownership alone. Without it the trace cannot
  // pass from T to its account K, which loses K→G and W→K: 15 - 2 = 13.
  change("mfTit", "false");
  EXPECT_FALSE(S.money->opt.mf.tit);
  EXPECT_EQ(flowCount(*S.money), 13);
  change("mfTit", "true");
  change("mfChrono", "true");
  EXPECT_TRUE(readMF().chrono);
  // Choosing a communication also sets the project-wide transaction filter, and choosing none
  // clears it.
  change("mfCom", "777/3");
  EXPECT_EQ(S.txF, "777/3");
  change("mfCom", "");
  EXPECT_FALSE(S.txF);
  click("mfClr");
  EXPECT_FALSE(S.money);
}

TEST_F(PanelTest, ColumnsAsAnUndoableEditAndRows) {
  S.mf = all();
  // The column button is offered when the rest of the map stays visible. With only the path shown,
  // the run has already arranged the columns.
  S.mf.only = false;
  select({"e:T"});
  runMoney();
  ASSERT_NE(panel().find("id=\"mfCols\">Organizar em colunas</button>"), std::string::npos);
  const auto steps = S.undo.size();
  const double tx = *E("T")->x, ty = *E("T")->y;
  click("mfCols");
  // Gives the delayed save time to run, since the stored project is read below.
  fake.advance(1000);
  EXPECT_EQ(S.undo.size(), steps + 1);
  EXPECT_DOUBLE_EQ(*E("T")->x, 0);
  // T shares column 0 with its account K and sits 59 below the middle line.
  EXPECT_DOUBLE_EQ(*E("T")->y, 59);
  // Two hops before the target at 420 a column, so -840.
  EXPECT_DOUBLE_EQ(*E("Y")->x, -840);
  EXPECT_DOUBLE_EQ(*E("Y")->y, 0);
  const auto p = loadProject(fake.store.at("money1"));
  EXPECT_DOUBLE_EQ(*p->ents.find("Y")->x, -840);  // stored
  key("z", true);
  EXPECT_DOUBLE_EQ(*E("T")->x, tx);
  EXPECT_DOUBLE_EQ(*E("T")->y, ty);

  // A row naming an entity selects it and centres on it; a flow row selects
  // its link.
  Event row;
  row.type = "click";
  row.target = "mfPanel";
  row.e = "F";
  // Starts zoomed out, so reaching at least 0.8 shows that the click raised the zoom.
  S.view.k = 0.3;
  send(row);
  EXPECT_EQ(S.sel, IdSet{"e:F"});
  EXPECT_GE(S.view.k, 0.8);
  // A row event names either an entity or a link, so the entity is cleared before the link is set.
  row.e.clear();
  row.l = "l14";
  send(row);
  EXPECT_EQ(S.sel, IdSet{"l:l14"});
}

// The fixture with documents for T, A, B, C and Y, communication 777/3 with
// six involved entries and one line of it on T→A and on Y→X.
struct EnvTest : PanelTest {
  void SetUp() override {
    PanelTest::SetUp();
    for (const auto& [id, cpf] : std::vector<std::pair<std::string, std::string>>{
             {"A", "111.444.777-35"}, {"B", "123.456.789-09"}, {"C", "987.654.321-00"}, {"Y", "390.533.447-05"}})
      E(id)->f.set("cpf", cpf);
    // The index is held by a shared pointer, so a copy is edited and swapped in, which leaves
    // another holder's index unchanged.
    auto idx = std::make_shared<RecordMap<RifCom>>(*S.P->rifIdx);
    RifCom& c = *idx->find("777/3");
    for (RawMember& m : c.rest.more) {
      if (m.key != "env") continue;
      // Documents come with and without punctuation on purpose: B's is plain digits here and
      // dotted in the project, and the two must still match.
      m.json = R"([{"doc":"111.444.777-35","nome":"ALFA","tipo":"TITULAR"},
        {"doc":"52998224725","nome":"TE","tipo":"Remetente"},
        {"doc":"12345678909","nome":"BETA","tipo":"TITULAR"},
        {"doc":"98765432100","nome":"CEDRO","tipo":"Sócio"},
        {"doc":"39053344705","nome":"IPE","tipo":"Remetente"},
        {"doc":"01234567890","nome":"ESTRANHO","tipo":"Procurador"},
        {"tipo":7},"x",{"doc":["1"],"nome":null}])";
    }
    S.P->rifIdx = idx;
    for (const char* id : {"l1", "l12"}) {
      TxLine t;
      t.d = "2025-03-04";
      t.v = std::string(id) == "l1" ? 1000 : 700;
      // This text ties the line to key 777/3: the report number and the indexer are read from it.
      t.h = "RIF nº 777 · idx 3 · com. 9001";
      Lk(id)->tx.push_back(t);
    }
    flowsDirty();
  }
  std::string check() {
    const std::string p = panel();
    const auto at = p.find("id=\"mfEnv\"");
    return at == std::string::npos ? std::string() : p.substr(at, p.find("id=\"mfTab\"") - at);
  }
};

TEST_F(EnvTest, CounterpartTargetThenOwner) {
  // The other options keep their defaults, outgoing and the five largest flows, which the button
  // at the end has to change.
  S.mf.com = "777/3";
  select({"e:T"});
  runMoney();
  std::string c = check();
  // Two malformed entries count but match no one; a non-record is no entry.
  EXPECT_NE(c.find("<div>8 envolvido(s) na comunicação · 2 no mapa · 6 fora</div>"), std::string::npos) << c;
  EXPECT_NE(c.find("Conferência com o Envolvidos · idx 3"), std::string::npos);
  // T is listed as Remetente, while the holders are A and B. The button carries A's id and starts
  // from there.
  EXPECT_NE(c.find("O alvo não é o titular desta comunicação (papel do alvo: Remetente). A comunicação descreve a "
                   "conta de <b>A</b>, <b>B</b>; a partir do alvo, o caminho só mostra os fluxos do próprio alvo com o "
                   "titular. Para ver todos os envolvidos da comunicação, siga o dinheiro a partir do titular."
                   "<button class=\"btn sm\" id=\"mfTitRun\" data-act=\"mfTitRun\" data-id=\"A\">$ Seguir a partir "
                   "do titular</button>"),
            std::string::npos)
      << c;
  // On the map are T and A, joined by the line on l1. The others each get their own reason: B is a
  // holder, C's role moves no money, Y is out of reach from T, and the last document belongs to no
  // entity.
  for (const char* row : {"data-e=\"B\"><span>BETA (TITULAR)</span><span>titular</span>",
                          "data-e=\"C\"><span>CEDRO (Sócio)</span><span>papel sem fluxo financeiro</span>",
                          "data-e=\"Y\"><span>IPE (Remetente)</span><span>contraparte do titular, fora do alcance a "
                          "partir do alvo</span>",
                          "<span>ESTRANHO (Procurador)</span><span>sem entidade no projeto</span>"})
    EXPECT_NE(c.find(row), std::string::npos) << row;

  // Anonymised: codes, never the report's names or documents.
  S.anon = true;
  showTab("anal");
  c = check();
  // B has an entity and so a code to show. The next entry has none, so its name is replaced by a
  // fixed word. The list of leaks includes its document in dotted form.
  EXPECT_NE(c.find("<span>P-03 (TITULAR)</span>"), std::string::npos) << c;
  EXPECT_NE(c.find("<span>[omitido] (Procurador)</span>"), std::string::npos);
  for (const char* leak : {"BETA", "ESTRANHO", "IPE", "CEDRO", "012.345.678-90"})
    EXPECT_EQ(c.find(leak), std::string::npos) << leak;
  S.anon = false;

  Event own;
  own.type = "click";
  own.act = "mfTitRun";
  own.id = "A";
  own.target = "mfTitRun";
  // One click selects A, opens both directions, lifts the limit per entity, saves that and runs
  // the trace.
  send(own);
  EXPECT_EQ(S.sel, IdSet{"e:A"});
  EXPECT_EQ(S.mf.dir, "both");
  EXPECT_EQ(S.mf.topK, 0);
  EXPECT_EQ(readMF().topK, 0);
  c = check();
  // The target is now a holder, so the warning goes, and Y's absence is put down to the filter
  // instead of the starting point.
  EXPECT_EQ(c.find("warnbox"), std::string::npos);
  EXPECT_NE(c.find("<span>IPE (Remetente)</span><span>fora do filtro (maiores fluxos / valor mínimo / saltos)</span>"),
            std::string::npos)
      << c;
}

TEST_F(EnvTest, NoCheckWithoutACommunicationOrItsRecord) {
  traceAll();
  EXPECT_TRUE(check().empty());
  // Set on the path directly, without another run. The key has lines in the project but no entry
  // in the index, so there is no involved list to compare with.
  S.money->opt.mf.com = "777/10";  // lines, but no record
  EXPECT_TRUE(mfEnvCheck(*S.money).empty());
}

}  // namespace
}  // namespace cv
