// The project's engine scripts on a machine of their own: a root with its own settings and
// security database, the database from the base schema made by fb-create-db equal to the
// one DbSchema_CreateBase makes, and a changed password setting taking effect on a re-run.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "schema_test_support.h"
#include "u_db.h"

namespace fs = std::filesystem;

namespace {

using schematest::SchemaTest;

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

}  // namespace

TEST_F(SchemaTest, CreateDbScriptMakesTheSameBaseSchema) {
  const std::string path = fb_->Work() + "/Data/DB/SCRIPT.FDB";
  std::string out;
  ASSERT_EQ(0, fb_->Run(FbTestEngine::ScriptDir() + "/fb-create-db", {fb_->Work(), path}, {}, &out))
      << out;
  EXPECT_EQ(Fingerprint(path), Fingerprint());
  // The preset rows, with the Cyrillic name as Windows-1251 bytes.
  const std::string mine = db_;
  db_ = path;
  EXPECT_EQ(Joined("SELECT NAME || '/' || TYPE FROM PG"), Cp1251FromUtf8("Посетители/1"));
  EXPECT_EQ(1, Int("SELECT ID FROM HD"));
  db_ = mine;
  EXPECT_EQ(Joined("SELECT NAME || '/' || TYPE FROM PG"), Cp1251FromUtf8("Посетители/1"));
  // An existing file is never replaced.
  EXPECT_NE(0, fb_->Run(FbTestEngine::ScriptDir() + "/fb-create-db", {fb_->Work(), path}, {}, &out));
}

// A second engine root on another port: its settings, copies of the engine files, a
// private password file; a new password takes effect when fb-root runs again.
TEST_F(SchemaTest, EngineRootAndPasswordChange) {
  const std::string work = fb_->Work() + "/second";
  fs::create_directories(work);
  const std::string dir = FbTestEngine::ScriptDir();
  std::string out;
  const int port = FbTestEngine::FreeLoopbackPort();
  ASSERT_NE(port, 0);
  ASSERT_EQ(0, fb_->Run(dir + "/fb-root", {work, "--port", std::to_string(port)}, {}, &out)) << out;
  const std::string conf = ReadFile(work + "/Firebird_5_0/firebird.conf");
  EXPECT_NE(conf.find("ServerMode = SuperClassic\n"), std::string::npos);
  EXPECT_NE(conf.find("RemoteServicePort = " + std::to_string(port) + "\n"), std::string::npos);
  EXPECT_NE(conf.find("RemoteBindAddress = 127.0.0.1\n"), std::string::npos);
  for (const char* f : {"intl/libfbintl.so", "intl/fbintl.conf", "firebird.msg", "security3.fdb"}) {
    const fs::path p = work + "/Firebird_5_0/" + f;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(p))) << f << " must be a copy";
  }
  const std::string passFile = work + "/Data/DB/SYSDBA.password";
  struct stat st {};
  ASSERT_EQ(0, ::stat(passFile.c_str(), &st));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string pw1 = ReadFile(passFile);
  EXPECT_EQ(pw1.size(), 25u);  // 24 characters and the line end
  EXPECT_EQ(out.find(pw1.substr(0, 24)), std::string::npos);  // never printed

  ASSERT_EQ(0, fb_->Run(dir + "/fb-start", {work, "--timeout", "60"}, {}, &out)) << out;
  const std::string db = work + "/Data/DB/T.FDB";
  ASSERT_EQ(0, fb_->Run(dir + "/fb-create-db", {work, db}, {}, &out)) << out;
  const std::string remote = "localhost/" + std::to_string(port) + ":" + db;
  FB_CONN c;
  EXPECT_TRUE(Fb_Attach(&c, remote.c_str(), "SYSDBA", pw1.substr(0, 24).c_str())) << c.ErrTxt;
  Fb_Detach(&c);

  {
    std::ofstream f(passFile, std::ios::trunc);
    f << "N3w'Pass word\n";
  }
  ASSERT_EQ(0, fb_->Run(dir + "/fb-root", {work}, {}, &out)) << out;
  EXPECT_NE(ReadFile(work + "/Firebird_5_0/firebird.conf").find("RemoteServicePort = " + std::to_string(port)),
            std::string::npos) << "a re-run keeps the port";
  EXPECT_TRUE(Fb_Attach(&c, remote.c_str(), "SYSDBA", "N3w'Pass word")) << c.ErrTxt;
  Fb_Detach(&c);
  EXPECT_FALSE(Fb_Attach(&c, remote.c_str(), "SYSDBA", pw1.substr(0, 24).c_str()));
  EXPECT_EQ(0, fb_->Run(dir + "/fb-stop", {work}, {}, &out)) << out;
  EXPECT_FALSE(Fb_Attach(&c, remote.c_str(), "SYSDBA", "N3w'Pass word"));
  EXPECT_EQ(0, fb_->Run(dir + "/fb-stop", {work}, {}, &out)) << "stopping a stopped service";
}
