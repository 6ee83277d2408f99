#include <gtest/gtest.h>

#include "core/model.hpp"
#include "fixture_file.hpp"
#include "host/FakeHost.hpp"

namespace cv {
namespace {

struct ModelJsonTest : ::testing::Test {
  FakeHost fake;
  void SetUp() override { setHost(&fake); }
  void TearDown() override { setHost(nullptr); }
};

TEST_F(ModelJsonTest, RichProjectWritesBackByteForByte) {
  const std::string text = readFixture("project-rich.json");
  ASSERT_FALSE(text.empty());
  auto p = loadProject(text);
  ASSERT_TRUE(p);
  EXPECT_EQ(saveProject(*p), text);

  // What the engine reads from it.
  ASSERT_EQ(p->ents.size(), 5u);
  EXPECT_EQ(p->ents.keyAt(0), "123");  // kept where the page put it
  EXPECT_EQ(p->ents.find("e5navio")->label, "42");
  EXPECT_EQ(p->ents.find("e5navio")->t, "navio");
  EXPECT_EQ(p->ents.find("e5navio")->f.get("numero"), "7");
  EXPECT_FALSE(p->ents.find("e5navio")->pin);
  EXPECT_EQ(p->ents.find("e1pessoa")->x, 412.83749271659386);
  EXPECT_EQ(p->ents.find("123")->x, 1e21);
  const Link& l1 = *p->links.find("l1");
  ASSERT_EQ(l1.tx.size(), 4u);
  EXPECT_EQ(l1.tx[1].v, 1234.56);
  EXPECT_FALSE(l1.tx[1].n);
  EXPECT_EQ(l1.tx[2].v, 0);  // "15,5" is not a number to the page
  EXPECT_FALSE(l1.tx[3].n);  // an empty count is no count
  const Link& l3 = *p->links.find("l3");
  EXPECT_FALSE(l3.val);  // "1.500,00"
  EXPECT_EQ(l3.cnt, 7);  // "7"
  EXPECT_TRUE(l3.tx.empty());
  ASSERT_TRUE(p->rifIdx);
  EXPECT_EQ(p->rifIdx->find("123/1")->ocos.at(1).id, "7");
  ASSERT_TRUE(p->view);
  EXPECT_EQ(p->view->k, 0.8);

  // A copy writes the same.
  const Project copy = *p;
  EXPECT_EQ(saveProject(copy), text);
}

TEST_F(ModelJsonTest, ChangedMembersAreWrittenFromTheirValues) {
  auto p = loadProject(readFixture("project-rich.json"));
  ASSERT_TRUE(p);
  Entity& navio = *p->ents.find("e5navio");
  navio.label = "Navio Aurora";  // was the number 42
  navio.pin = true;              // was 0
  p->ents.find("e2empresa")->photo = "data:x";
  p->ents.find("e1pessoa")->photo.reset();
  Link& l3 = *p->links.find("l3");
  l3.tx.push_back(TxLine{.v = 10, .h = "manual"});
  l3.cnt = 7;  // unchanged: the text it was stored as stays
  p->links.find("l1")->tx[3].n = 4;
  p->view.reset();

  const std::string out = saveProject(*p);
  auto has = [&](const std::string& s) { return out.find(s) != std::string::npos; };
  EXPECT_TRUE(has(R"("label":"Navio Aurora")"));
  EXPECT_TRUE(has(R"("pin":true,"code":"O-12")"));
  EXPECT_TRUE(has(R"("code":"E-01","photo":"data:x"})"));
  EXPECT_FALSE(has("/9j/4AAQ"));
  EXPECT_TRUE(has(R"("cnt":"7")"));
  EXPECT_TRUE(has(R"("tx":[{"v":10,"h":"manual"}])"));
  EXPECT_TRUE(has(R"({"v":0.30000000000000004,"n":4,"h":"sem data","novo":[1,[2,[3]]]})"));
  EXPECT_TRUE(has(R"("view":null)"));
  // Everything else as it was: read again, nothing more changes.
  EXPECT_EQ(saveProject(*loadProject(out)), out);
}

TEST_F(ModelJsonTest, RecordsMadeHereUseTheDeclaredOrder) {
  Project p;
  p.id = "p";
  p.name = "n";
  Entity e;
  e.id = "e";
  e.label = "Ana";
  e.f.set("cpf", "1");
  e.code = "P-01";
  p.ents.insert("e", e);
  Link l;
  l.id = "l";
  l.a = "e";
  l.b = "e";
  l.tx.push_back(TxLine{.d = "2025-01-02", .v = 1.5, .n = 2, .h = "x", .cd = "C"});
  p.links.insert("l", l);
  EXPECT_EQ(saveProject(p),
            R"({"id":"p","name":"n","created":0,"updated":0,"seq":{},)"
            R"("ents":{"e":{"id":"e","t":"outro","label":"Ana","f":{"cpf":"1"},"note":"","src":"",)"
            R"("x":null,"y":null,"pin":false,"code":"P-01"}},)"
            R"("links":{"l":{"id":"l","a":"e","b":"e","k":"outro","arrow":"none","g":"conf",)"
            R"("val":null,"cnt":null,"d1":null,"d2":null,"lab":"","src":"","note":"",)"
            R"("tx":[{"d":"2025-01-02","v":1.5,"n":2,"h":"x","cd":"C"}]}},)"
            R"("view":null,"fmt":"corvela","v":1})");
}

// Outside input is data: whatever a file holds loads, keeps what it has and
// takes the defaults for what it lacks.
TEST_F(ModelJsonTest, DamagedRecordsLoadWithDefaults) {
  EXPECT_FALSE(loadProject("not json"));
  EXPECT_FALSE(loadProject("[1,2]"));
  EXPECT_FALSE(loadProject(""));

  auto empty = loadProject("{}");
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->id.empty());
  EXPECT_EQ(empty->name, "Novo projeto");
  EXPECT_EQ(empty->fmt, "corvela");
  EXPECT_EQ(empty->created, fake.epochMs());

  auto p = loadProject(R"({"id":"p","name":7,"ents":{"a":{"label":"Sem tipo"},"b":5,)"
                       R"("c":{"id":"c","t":"pessoa","f":"texto","x":"12","pin":"sim"}},)"
                       R"("links":[{"id":"l1","a":"a","b":"zz","k":"pix","tx":7},)"
                       R"({"a":"c","b":"a","tx":[1,{"v":"2","n":"3"},null]}],)"
                       R"("seq":{"P":"4","E":"x"},"view":[1],"rifIdx":{"k":{"ocos":"x"}}})");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->name, "7");
  ASSERT_EQ(p->ents.size(), 2u);  // "b" is not a record
  const Entity& a = *p->ents.find("a");
  EXPECT_EQ(a.id, "a");
  EXPECT_EQ(a.t, "outro");
  EXPECT_EQ(a.label, "Sem tipo");
  const Entity& c = *p->ents.find("c");
  EXPECT_TRUE(c.f.empty());
  EXPECT_EQ(c.x, 12);
  EXPECT_TRUE(c.pin);
  ASSERT_EQ(p->links.size(), 2u);
  const Link& l1 = *p->links.find("l1");
  EXPECT_EQ(l1.g, "pend");      // no grade: not taken as confirmed
  EXPECT_EQ(l1.arrow, "none");  // no arrow: no money direction
  EXPECT_TRUE(l1.tx.empty());
  const Link& l2 = p->links.at(1);
  EXPECT_FALSE(l2.id.empty());
  ASSERT_EQ(l2.tx.size(), 1u);
  EXPECT_EQ(l2.tx[0].v, 2);
  EXPECT_EQ(l2.tx[0].n, 3);
  EXPECT_EQ(p->seq.get("P"), 4);
  EXPECT_EQ(p->seq.find("E"), nullptr);
  EXPECT_FALSE(p->view);
  ASSERT_TRUE(p->rifIdx);
  EXPECT_TRUE(p->rifIdx->find("k")->ocos.empty());

  // What it held is written back as it was while unchanged, the gaps filled.
  std::string out = saveProject(*p);
  EXPECT_NE(out.find(R"("name":7)"), std::string::npos);
  EXPECT_NE(out.find(R"("b":5,"c":{"id":"c","t":"pessoa","f":"texto","x":"12","pin":"sim"})"),
            std::string::npos);
  EXPECT_NE(out.find(R"("tx":7)"), std::string::npos);
  EXPECT_NE(out.find(R"("view":[1])"), std::string::npos);
  EXPECT_NE(out.find(R"("created":1767225600000)"), std::string::npos);
  EXPECT_EQ(saveProject(*loadProject(out)), out);
  // Once changed, the records are written from what the engine read.
  p->ents.find("c")->x = 3;
  out = saveProject(*p);
  EXPECT_NE(out.find(R"("ents":{"a":{"label":"Sem tipo","id":"a","t":"outro","f":{},"note":"",)"
                     R"("src":"","x":null,"y":null,"pin":false,"code":""},"c":{)"),
            std::string::npos)
      << out;
}

TEST_F(ModelJsonTest, NumbersReadBackExactly) {
  // Values the quick conversion of the JSON library misses by one unit.
  for (const char* n : {"1372.1774906199025", "-1900.5032800865158", "-487.98882384625813",
                        "1857.8573460026441", "990.9054652008695", "1.7976931348623157e+308",
                        "5e-324", "2.2250738585072014e-308", "0.1", "123456789012345680000"}) {
    SCOPED_TRACE(n);
    const std::string text = std::string(R"({"view":{"x":)") + n + R"(,"y":0,"k":1}})";
    auto p = loadProject(text);
    ASSERT_TRUE(p);
    const std::string out = saveProject(*p);
    EXPECT_NE(out.find(std::string(R"("view":{"x":)") + n + ","), std::string::npos) << out;
  }
}

TEST_F(ModelJsonTest, TextsTheBrowserWritesAreRead) {
  // A text cut inside an emoji holds a lone surrogate, which the page writes
  // as an escape; it reads back as U+FFFD.
  auto p = loadProject(R"({"name":"ab\ud83d","ents":{"e":{"label":"\udc00x\ud83d\ude00"}}})");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->name, "ab\uFFFD");
  EXPECT_EQ(p->ents.find("e")->label, "\uFFFDx\U0001F600");
  // Written forms other than the browser's are written as the browser would.
  p = loadProject("{ \"name\" : \"\\u00e9\\/\" , \"v\" : 1.0 , \"created\" : -0 }");
  ASSERT_TRUE(p);
  const std::string out = saveProject(*p);
  EXPECT_TRUE(out.starts_with(R"({"name":"é/","v":1,"created":0,"id":")")) << out;
}

// A text holding bytes that are no UTF-8 (a file name from a disk) is
// written as U+FFFD, so the project still loads, and loads to what it wrote.
TEST_F(ModelJsonTest, BytesThatAreNoUtf8AreWrittenAsReplacementCharacters) {
  Project p = newProject("S\x97" "CONTAS \xC3 \xF0\x9F\x98 fim \xEF\xBF\xBD é");
  const std::string once = saveProject(p);
  EXPECT_NE(once.find("\"name\":\"S\uFFFDCONTAS \uFFFD \uFFFD fim \uFFFD é\""), std::string::npos) << once;
  const auto back = loadProject(once);
  ASSERT_TRUE(back);
  EXPECT_EQ(saveProject(*back), once);
}

}  // namespace
}  // namespace cv
