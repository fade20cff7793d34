// The device information list from a real DEV_INFO table: the link of each device row to
// the name of its access object, names converted from Windows-1251 and cut to 127
// characters, and a reload that replaces the list.
#include <cstring>
#include <string>

#include "dev_info.h"
#include "fb_test_engine.h"
#include "hw_test_support.h"
#include "u_db.h"

using namespace hwtest;

namespace {

// Each test runs against its own database, named after the running test, so rows left by one
// cannot reach another. Row inserts through the live connection, LoadDevInfo turns the table into
// the global DevInfoList, and Rows exposes that list for checking. The list and the connection
// outlive a test object, so TearDown clears both before the base fixture removes the folder.
class DevInfoTest : public HwFixture {
 protected:
  void SetUp() override {
    HwFixture::SetUp();
    fb_ = &FbTestEngine::Get();
    ASSERT_TRUE(fb_->Ok()) << fb_->Error();
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::string db = fb_->NewBaseDb(name);
    ASSERT_FALSE(db.empty()) << fb_->Error();
    ASSERT_TRUE(DB_SetPassword(fb_->Password().c_str()));
    std::strncpy(DB_ConnectString, db.c_str(), DB_CONNECT_STRING_SIZE - 1);
    ASSERT_TRUE(DB_Connect());
  }
  void TearDown() override {
    DevInfoList.Clear();
    DB_Disconnect();
    HwFixture::TearDown();
  }
  // The slots of p follow the order of the question marks in the statement. A failed ASSERT here
  // leaves only Row, so the calling test carries on.
  void Row(int idDev, int type, int sn, int idAp, int idAo, const std::string& utf8Name) {
    T_DB_TBL_FIELD p[6] = {};
    p[0].SetVal_32(idDev);
    p[1].SetVal_32(type);
    p[2].SetVal_32(sn);
    p[3].SetVal_32(idAp);
    p[4].SetVal_32(idAo);
    std::string name = Cp1251FromUtf8(utf8Name);
    p[5].SetTxt(name.c_str());
    ASSERT_TRUE(DB_Exe("INSERT INTO DEV_INFO (ID_DEV, TYPE, SN, ID_AP, ID_AO, NAME) VALUES (?, ?, ?, ?, ?, ?)", p, 6));
  }
  // The pointers are borrowed from DevInfoList, in list order from the head; take them again after
  // a reload.
  std::vector<T_DEV_INFO*> Rows() const {
    std::vector<T_DEV_INFO*> v;
    for (LIST_ELEM* e = DevInfoList.GetFirst(); e != nullptr; e = e->pNE) v.push_back(static_cast<T_DEV_INFO*>(e));
    return v;
  }
  FbTestEngine* fb_ = nullptr;
};

}  // namespace

TEST_F(DevInfoTest, DeviceRowsPointAtTheirAccessObject) {
  Row(0, 0, 0, 0, 7, "Проходная");
  Row(12, 4, 305419896, 3, 7, "Турникет 1");
  Row(13, 3, 5, 4, 9, "Дверь без объекта");
  Row(0, 0, 0, 0, 7, "Второй объект 7");
  LoadDevInfo();
  auto rows = Rows();
  ASSERT_EQ(rows.size(), 4u);
  T_DEV_INFO* firstAo7 = nullptr;
  // Two rows carry ID_AO 7, so the expected one is found by walking the list, not by assuming
  // insertion order.
  for (T_DEV_INFO* r : rows)
    if (r->iE == 0 && r->ID_AO == 7 && firstAo7 == nullptr) firstAo7 = r;
  for (T_DEV_INFO* r : rows) {
    if (r->iE == 12) {
      EXPECT_EQ(r->EDT, 4u);
      EXPECT_EQ(r->SN, 305419896u);
      EXPECT_EQ(r->ID_AP, 3u);
      EXPECT_EQ(Utf8FromUtf16(r->NAME), "Турникет 1");
      // Compares addresses: the link must point into that row's own NAME, not at an equal text.
      EXPECT_EQ(r->pAO_NAME, firstAo7->NAME) << "the access-object row nearer the head";
    } else if (r->iE == 13) {
      EXPECT_EQ(r->pAO_NAME, nullptr) << "no access-object row with its ID_AO";
    } else {
      EXPECT_EQ(r->pAO_NAME, nullptr) << "access-object rows get no link";
    }
  }
}

TEST_F(DevInfoTest, NamesAreCutAndReloadReplaces) {
  std::string longName;
  // 200 letters take 400 bytes in UTF-8 but 200 in Windows-1251; alternating them exposes a
  // shifted or repeated character.
  for (int i = 0; i < 200; i++) longName += (i % 2) ? "я" : "Ж";
  Row(5, 4, 1, 1, 1, longName);
  LoadDevInfo();
  ASSERT_EQ(Rows().size(), 1u);
  std::u16string name = Rows()[0]->NAME;
  EXPECT_EQ(name.size(), 127u);
  EXPECT_EQ(name, Utf16FromUtf8(longName).substr(0, 127));

  ASSERT_TRUE(DB_Exe("DELETE FROM DEV_INFO"));
  LoadDevInfo();
  EXPECT_EQ(DevInfoList.GetCnt(), 0u) << "an empty table empties the list";
}
