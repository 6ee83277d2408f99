#include <gtest/gtest.h>

#include "core/state.hpp"
#include "host/FakeHost.hpp"
#include "layout/analysis.hpp"

namespace cv {
namespace {

struct MergeTest : ::testing::Test {
  FakeHost fake;
  void SetUp() override {
    setHost(&fake);
    S = State{};
    S.P = std::make_shared<Project>(newProject());
  }
  void TearDown() override {
    S = State{};
    setHost(nullptr);
  }
};

TEST_F(MergeTest, KeptEntityGainsWhatItLacksAndTakesTheLinks) {
  Entity& k = makeEnt("pessoa", "Ana Souza", {{{"cpf", "52998224725"}}}, [](Entity& e) {
    e.note = "vista em março";
    e.src = "RIF 1";
    e.pin = true;
  });
  Entity& o = makeEnt("pessoa", "ANA  SOUZA", {{{"cpf", "111"}, {"nasc", "1980-01-02"}}}, [](Entity& e) {
    e.note = "outra nota";
    e.src = "RIF 1";
    e.photo = "data:image/jpeg;base64,AAA";
  });
  Entity& p = makeEnt("pessoa", "Aninha", {}, [](Entity& e) { e.src = "ficha JUCESP"; });
  const std::string K = k.id, O = o.id, P = p.id;
  const std::string O_code = o.code, P_code = p.code;
  Entity& x = makeEnt("empresa", "ACME");
  const std::string X = x.id;
  const std::string lo = makeLink(O, X, "socio").id;
  const std::string lx = makeLink(X, P, "transf").id;
  const std::string between = makeLink(K, O, "parente").id;
  const std::string loop = makeLink(K, K, "outro").id;
  S.sel.insert("e:" + K);
  S.sel.insert("e:" + O);
  S.sel.insert("e:" + P);

  mergeInto(K, {K, O, P});

  ASSERT_EQ(S.P->ents.size(), 2u);
  const Entity& kept = *S.P->ents.find(K);
  EXPECT_EQ(kept.label, "Ana Souza");
  EXPECT_TRUE(kept.pin);
  EXPECT_EQ(kept.f.get("cpf"), "529.982.247-25");  // its own value wins
  EXPECT_EQ(kept.f.get("nasc"), "1980-01-02");
  EXPECT_EQ(kept.note, "vista em março\n---\noutra nota\nTambém registrado como: Aninha [" + P_code + "]");
  EXPECT_EQ(kept.src, "RIF 1; ficha JUCESP");
  EXPECT_EQ(kept.photo, "data:image/jpeg;base64,AAA");
  EXPECT_EQ(S.P->links.find(lo)->a, K);
  EXPECT_EQ(S.P->links.find(lx)->b, K);
  EXPECT_FALSE(S.P->links.find(between));  // became a loop on K
  EXPECT_TRUE(S.P->links.find(loop));      // was one already
  EXPECT_EQ(std::vector<std::string>(S.sel.begin(), S.sel.end()), std::vector<std::string>{"e:" + K});
}

TEST_F(MergeTest, IntoItselfOrMissingChangesNothing) {
  const std::string K = makeEnt("pessoa", "Ana").id;
  const std::string before = saveProject(*S.P);
  mergeInto(K, {K, "nope"});
  mergeInto("nope", {K});
  EXPECT_EQ(saveProject(*S.P), before);
}

}  // namespace
}  // namespace cv
