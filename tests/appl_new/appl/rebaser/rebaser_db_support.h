// The converter's tests on a base-schema database of the test engine: the work folder and
// log of rebaser_test_support.h, the layer attached to a database of the test's own with
// the base schema's visitors' group removed, and blobs written one segment per value.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "fb_test_engine.h"
#include "rebaser_test_support.h"

namespace rbtest {

// The segments of one blob, each written as it stands (a 4-byte value, or a text).
struct Segments {
  std::vector<std::string> parts;
  Segments& V(std::uint32_t v) {
    parts.push_back(gen0::U32(v));
    return *this;
  }
  Segments& T(const std::string& t) {
    parts.push_back(t);
    return *this;
  }
};

inline bool PutSegments(isc_blob_handle* blob, void* user, std::int32_t) {
  ISC_STATUS sv[ISC_STATUS_LENGTH];
  for (const std::string& p : static_cast<Segments*>(user)->parts)
    if (isc_put_segment(sv, blob, static_cast<unsigned short>(p.size()), p.data())) return false;
  return true;
}

class Gen0DbTest : public FbDbTest, public Gen0Work {
 protected:
  Gen0DbTest() : FbDbTest(false) {}
  void SetUp() override {
    FbDbTest::SetUp();
    if (HasFatalFailure()) return;
    Prepare();
    ASSERT_TRUE(DB_SetPassword(fb_->Password().c_str()));
    std::strncpy(DB_ConnectString, db_.c_str(), DB_CONNECT_STRING_SIZE - 1);
    ASSERT_TRUE(DB_Connect());
    ASSERT_TRUE(DB_Exe("DELETE FROM PG"));
  }
  void TearDown() override {
    DB_Disconnect();
    DB_SetReportForms(nullptr);
    Finish();
  }
  // A statement written in UTF-8, sent in Windows-1251.
  static void Exe(const std::string& utf8) { ASSERT_TRUE(DB_Exe(Cp1251FromUtf8(utf8).c_str())) << utf8; }
  static void Blob(int id, const char* col, Segments s) {
    ASSERT_TRUE(DB_WritedBlob("PG", col, id, PutSegments, &s, 0));
  }
};

}  // namespace rbtest
