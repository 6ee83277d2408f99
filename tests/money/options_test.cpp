// The money options in local storage and the report communications a trace
// can be narrowed to.
#include <gtest/gtest.h>

#include "core/prefs.hpp"
#include "money_fixture.hpp"

namespace cv {
namespace {

using OptionsTest = MoneyTest;

TEST_F(OptionsTest, StoredOptionsOverTheDefaultsMemberByMember) {
  struct Case {
    const char* stored;
    const char* read;  // as written back
  };
  const Case cases[] = {
      {nullptr, R"({"dir":"out","hops":3,"topK":5,"minVal":null,"chrono":false,"tit":true,"only":true,"com":""})"},
      {"não é JSON", R"({"dir":"out","hops":3,"topK":5,"minVal":null,"chrono":false,"tit":true,"only":true,"com":""})"},
      {"[1,2]", R"({"dir":"out","hops":3,"topK":5,"minVal":null,"chrono":false,"tit":true,"only":true,"com":""})"},
      {R"({"dir":"both","hops":6,"topK":0,"minVal":250.5,"chrono":true,"tit":false,"only":false,"com":"777/3"})",
       R"({"dir":"both","hops":6,"topK":0,"minVal":250.5,"chrono":true,"tit":false,"only":false,"com":"777/3"})"},
      // Wrong members keep their defaults; the others and unknown ones stay.
      {R"({"panel":{"w":3},"dir":"x","hops":0,"topK":7,"minVal":"abc","chrono":true,"com":5})",
       R"({"dir":"out","hops":3,"topK":5,"minVal":null,"chrono":true,"tit":true,"only":true,"com":"","panel":{"w":3}})"},
      {R"({"hops":99,"topK":"5","tit":"false","only":0})",
       R"({"dir":"out","hops":3,"topK":5,"minVal":null,"chrono":false,"tit":true,"only":true,"com":""})"},
      {R"({"hops":"3","dir":"in","minVal":1e999})",
       R"({"dir":"in","hops":3,"topK":5,"minVal":null,"chrono":false,"tit":true,"only":true,"com":""})"},
      {R"({"hops":2.5,"topK":10.0,"minVal":0})",
       R"({"dir":"out","hops":3,"topK":10,"minVal":0,"chrono":false,"tit":true,"only":true,"com":""})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "nothing");
    fake.local.erase("cv.mf");
    if (c.stored) fake.local["cv.mf"] = c.stored;
    S.mf = readMF();
    saveMF();
    EXPECT_EQ(fake.local["cv.mf"], c.read);
  }
}

TEST_F(OptionsTest, OwnershipLinksOfACommunication) {
  const std::string tag = "RIF nº 777 · indexador ";
  struct Case {
    std::string link, account, key;
    bool ok;
  };
  const Case cases[] = {
      {tag + "3 · comunicação 9001 (BANCO)", "", "777/3", true},
      {tag + "31 · comunicação 9001 (BANCO)", "", "777/3", false},
      {"", tag + "3 · comunicação 9001 (BANCO)", "777/3", true},  // the account's source
      {tag + "5; indexador 3", "", "777/3", false},                // another source's indexer
      {tag + "3 · comunicação 9001 (BANCO)", "", "77/3", false},   // RIF 77 is not RIF 777
      {"RIF nº 1770 · indexador 3", "", "77/3", false},
      {"RIF nº 77 · indexador 3", "", "77/3", true},
      {tag + "3", "", "sem número/3", false},  // no digits: compared as written
      {"RIF nº sem número · indexador 3", "", "sem número/3", true},
      {"anything", "", "", true},
      {"", "", "777/3", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link + " | " + c.account + " | " + c.key);
    E("K")->src = c.account;
    Link& l = *Lk("l13");
    l.src = c.link;
    EXPECT_EQ(mfTitOk(l, c.key), c.ok);
  }
  // Only an account end's source counts.
  E("K")->src.clear();
  E("T")->src = tag + "3";
  EXPECT_FALSE(mfTitOk(*Lk("l13"), "777/3"));
}

TEST_F(OptionsTest, CommunicationsOfTheTargets) {
  const auto opts = mfComOpts({"T"});
  ASSERT_EQ(opts.size(), 3u);
  // By RIF number as text, then by indexer as a number.
  EXPECT_EQ(opts[0].key, "1000/2");
  EXPECT_EQ(opts[1].key, "777/3");
  EXPECT_EQ(opts[2].key, "777/10");
  EXPECT_EQ(opts[0].pap, IdSet{"Titular"});
  EXPECT_EQ(opts[1].pap, (IdSet{"Titular", "Procurador"}));
  EXPECT_TRUE(opts[2].pap.empty());
  EXPECT_EQ(opts[0].n, 0);
  EXPECT_EQ(opts[1].n, 2);
  EXPECT_EQ(opts[2].n, 1);
  EXPECT_EQ(opts[1].I, S.P->rifIdx->find("777/3"));
  EXPECT_EQ(opts[2].I, nullptr);
  // Lines are counted whatever the transaction filter.
  S.txF = "777/10";
  EXPECT_EQ(mfComOpts({"T"})[1].n, 2);
  // A target without CPF or CNPJ has no roles; one far from every line, no
  // choices.
  EXPECT_TRUE(mfComOpts({"Y"}).empty());
  EXPECT_EQ(mfComOpts({"B"}).size(), 2u);

  EXPECT_EQ(mfComLabel("777/3", opts[1].I),
            "idx 3 · BANCO EXEMPLO DE INVE… · 01/03/2025 a 31/03/2025 (RIF 777)");
  EXPECT_EQ(mfComLabel("777/10", nullptr), "idx 10 (RIF 777)");
}

}  // namespace
}  // namespace cv
