// A real Firebird engine for tests, in a temporary work folder: the engine root made by
// scripts/firebird/fb-root (own security database, SYSDBA password in the work folder's
// password file), its service started by fb-start on a free loopback port, and this test
// process's embedded engine pointed at the same root, so a database can be opened by path
// and through the service at once. The service is stopped by fb-stop when the test program
// ends (and by a watchdog if the program dies); the folder is then removed.
//
// Use: link vst_test_firebird and include this header (it registers the GoogleTest
// environment that starts and stops the engine). In a test:
//   FbTestEngine& fb = FbTestEngine::Get();
//   ASSERT_TRUE(fb.Ok()) << fb.Error();
//   std::string db = fb.NewBaseDb("T");          // <work>/Data/DB/T.FDB, base schema
//   DbSchema_ApplyMain(db.c_str(), "SYSDBA", fb.Password().c_str(), 2, &version);
//   strcpy(DB_ConnectString, fb.Remote(db).c_str());  // the same file through the service
// or, for the schema the program works on, NewMainDb(FbTestEngine::TestName()); OpenLog()
// gives each test a log file of its own in the work folder.
// The layer's password (DB_SetPassword) is set to the engine's.
// VESTRAL_KEEP_FB=1 keeps the work folder (and prints it) for a look after the run.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

class FbTestEngine {
 public:
  static FbTestEngine& Get();

  bool Ok() const { return ok_; }
  const std::string& Error() const { return error_; }
  const std::string& Work() const { return work_; }    // the temporary work folder
  const std::string& Root() const { return root_; }    // <work>/Firebird_5_0
  int Port() const { return port_; }
  const std::string& Password() const { return password_; }
  const std::string& PasswordFile() const { return passFile_; }

  // A fresh database of the base schema at <work>/Data/DB/<name>.FDB (an older file of that
  // name is removed first); the path, or "" on failure (Error() says why).
  std::string NewBaseDb(const std::string& name);
  // The same with the main migrations applied as DbSchema_ApplyMain of that build kind
  // applies them (2, Debug_Src, unless given).
  std::string NewMainDb(const std::string& name, int buildKind = 2);
  // A fresh log state with the file <work>/<name> opened (the running test's name when
  // empty); LogPath then names it.
  void OpenLog(const std::string& name = "");
  // The running test's name ("test" outside a test).
  static std::string TestName();
  // "localhost/<port>:<path>": the database through the service.
  std::string Remote(const std::string& path) const;
  // Runs a program with its arguments (no shell) and the environment additions
  // ("NAME=value"); its exit code, -1 when it could not start. Output goes to *out.
  int Run(const std::string& program, const std::vector<std::string>& args,
          const std::vector<std::string>& env = {}, std::string* out = nullptr);
  // The folder of the fb-* scripts.
  static std::string ScriptDir();
  // A TCP port on loopback that nobody listens on right now (0 when none was found).
  static int FreeLoopbackPort();

  void Start();
  void Stop();

 private:
  FbTestEngine() = default;
  bool Fail(const std::string& why);

  bool started_ = false;
  bool ok_ = false;
  std::string error_;
  std::string work_, root_, password_, passFile_;
  int port_ = 0;
};

// A test on a database of its own, named after the test, and a log file of its own in the
// work folder: the base schema, with the main migrations applied unless constructed with
// false. A derived SetUp calls this one first and returns on HasFatalFailure().
class FbDbTest : public ::testing::Test {
 protected:
  explicit FbDbTest(bool mainSchema = true) : mainSchema_(mainSchema) {}
  void SetUp() override {
    fb_ = &FbTestEngine::Get();
    ASSERT_TRUE(fb_->Ok()) << fb_->Error();
    const std::string name = FbTestEngine::TestName();
    db_ = mainSchema_ ? fb_->NewMainDb(name) : fb_->NewBaseDb(name);
    ASSERT_FALSE(db_.empty()) << fb_->Error();
    fb_->OpenLog(name);
  }

  FbTestEngine* fb_ = nullptr;
  std::string db_;

 private:
  bool mainSchema_;
};

class FbTestEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { FbTestEngine::Get().Start(); }
  void TearDown() override { FbTestEngine::Get().Stop(); }
};

inline ::testing::Environment* const g_FbTestEnvironment =
    ::testing::AddGlobalTestEnvironment(new FbTestEnvironment);
