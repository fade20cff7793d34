// The external command runner with real child processes (small shell scripts written into a
// temporary folder) and real files: exit codes and captured output, what the log holds on a
// failure (the password masked, the environment never), arguments that reach the child
// exactly as given (no shell anywhere), and the interpreter's file commands.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "log.h"
#include "platform/base/codepage.h"
#include "u_exe.h"

namespace fs = std::filesystem;

namespace {

std::u16string W8(const std::string& s) { return Utf16FromUtf8(s); }

class UExe : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vst_uexe_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    LogResetState();
    wcsncpy16(LogDir, LOG_PATH_SIZE, W8(dir_ + "/"));
    LogOpen(u"Server.log", false);
  }
  void TearDown() override {
    LogResetState();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  std::string P(const std::string& rel) const { return dir_ + "/" + rel; }

  // An executable shell script in the temporary folder; its path.
  std::string Script(const std::string& name, const std::string& body, bool exec = true) {
    const std::string path = P(name);
    Write(path, "#!/bin/sh\n" + body + "\n");
    if (exec) fs::permissions(path, fs::perms::owner_all);
    return path;
  }
  static void Write(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string Read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  std::string LogText() const { return Utf8FromCp1251(Read(Utf8FromUtf16(LogPath))); }

  std::string dir_;
};

}  // namespace

// ---- ExeCmmnd ---------------------------------------------------------------------------

// A program that ends with 0 and writes nothing: result 0, nothing logged.
TEST_F(UExe, SilentSuccessLogsNothing) {
  const std::string s = Script("ok.sh", "exit 0");
  const std::string before = LogText();
  EXPECT_EQ(0, ExeCmmnd(W8(s).c_str(), {u"-online", u"normal"}));
  EXPECT_STREQ(ExeCmmndOut, "");
  EXPECT_EQ(LogText(), before);
}

// A failure is logged with the exit code, the program, the parameters with the password
// (also an abbreviated switch) masked, and the output; the secret itself never.
TEST_F(UExe, FailureIsLoggedWithThePasswordMasked) {
  const std::string s = Script("gfix", "echo 'Statement failed'\necho 'shutdown refused' >&2\nexit 1");
  const EXE_PARAMS params = {u"-shut", u"full", u"-force", u"0", u"-user", u"SYSDBA",
                             u"-password", u"s3cret word", u"-pas", u"other", u"/db/V.FDB"};
  EXPECT_EQ(1, ExeCmmnd(W8(s).c_str(), params));
  EXPECT_STREQ(ExeCmmndOut, "Statement failed\nshutdown refused\n");
  const std::string log = LogText();
  EXPECT_NE(log.find("Exit code: 1\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\t Cmmnd: " + s + "\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\t Params: -shut full -force 0 -user SYSDBA -password ******** -pas "
                     "******** /db/V.FDB\r\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("\t Statement failed"), std::string::npos) << log;
  EXPECT_NE(log.find("shutdown refused"), std::string::npos) << log;
  EXPECT_EQ(log.find("s3cret"), std::string::npos);
  EXPECT_EQ(log.find("other"), std::string::npos);
}

// Parameters arrive one by one exactly as given (no shell re-reads them), and the
// environment additions reach the child without ever reaching the log.
TEST_F(UExe, ArgumentsArriveAsGivenAndEnvironmentStaysOutOfTheLog) {
  const std::string out = P("args.txt"), env = P("env.txt");
  const std::string s = Script("show.sh", "printf '%s|' \"$@\" > '" + out + "'\n"
                                          "printf '%s|%s' \"$ISC_USER\" \"$ISC_PASSWORD\" > '" + env +
                                          "'\nexit 3");
  const EXE_PARAMS params = {u"a b", u"'q'", u"\"dq\"", u"$(touch pwned)", u"; rm -rf x",
                             u"Кириллица", u"", u"`id`"};
  const char* password = "p@ss w0rd;$HOME`x`";
  ASSERT_EQ(3, ExeCmmnd(W8(s).c_str(), params, DbToolEnv("SYSDBA", password)));
  EXPECT_EQ(Read(out), "a b|'q'|\"dq\"|$(touch pwned)|; rm -rf x|Кириллица||`id`|");
  EXPECT_EQ(Read(env), std::string("SYSDBA|") + password);
  EXPECT_FALSE(fs::exists(P("pwned")));
  EXPECT_FALSE(fs::exists("pwned"));
  const std::string log = LogText();
  EXPECT_NE(log.find("Exit code: 3"), std::string::npos);
  EXPECT_EQ(log.find("p@ss"), std::string::npos);
}

// Only the first 1023 bytes of the output are kept (the buffer stays terminated).
TEST_F(UExe, CapturedOutputIsCappedAt1023Bytes) {
  const std::string s = Script("loud.sh", "i=0; while [ $i -lt 500 ]; do printf '0123456789'; "
                                          "i=$((i+1)); done; exit 2");
  EXPECT_EQ(2, ExeCmmnd(W8(s).c_str(), {}));
  EXPECT_EQ(std::string(ExeCmmndOut).size(), 1023u);
  EXPECT_EQ(std::string(ExeCmmndOut).substr(0, 12), "012345678901");
}

// Programs that cannot be started: -1 from each starter, one error line naming the program.
TEST_F(UExe, MissingProgramsAreReportedNotRun) {
  const std::u16string missing = W8(P("no/such/gfix"));
  EXPECT_EQ(-1, ExeCmmnd(missing.c_str(), {u"-online"}));
  EXPECT_EQ(-1, ::Run(missing.c_str(), {}));
  EXPECT_EQ(-1, ExeBatFile(W8(P("no/such.sh")).c_str(), {}, W8(dir_).c_str()));
  const std::string log = LogText();
  EXPECT_NE(log.find("CreateProcess"), std::string::npos) << log;
  EXPECT_NE(log.find(P("no/such/gfix")), std::string::npos) << log;
  EXPECT_NE(log.find("ShellExecuteEx"), std::string::npos) << log;
}

// Run does not wait; the started program still runs to its end.
TEST_F(UExe, RunStartsWithoutWaiting) {
  const std::string flag = P("ran.flag");
  const std::string s = Script("slow.sh", "sleep 0.3; touch '" + flag + "'");
  EXPECT_EQ(0, ::Run(W8(s).c_str(), {}));
  EXPECT_FALSE(fs::exists(flag));
  for (int i = 0; i < 100 && !fs::exists(flag); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(fs::exists(flag));
}

// A script runs in the given folder (also without the execute bit) and its exit code comes
// back; a non-zero one is logged with the folder.
TEST_F(UExe, BatFileRunsInItsFolder) {
  fs::create_directories(P("work dir"));
  const std::string s = Script("job.sh", "pwd > where.txt; echo \"$1\" >> where.txt; exit 4", false);
  EXPECT_EQ(4, ExeBatFile(W8(s).c_str(), {u"x y"}, W8(P("work dir")).c_str()));
  EXPECT_EQ(Read(P("work dir/where.txt")), fs::canonical(P("work dir")).string() + "\nx y\n");
  const std::string log = LogText();
  EXPECT_NE(log.find("Exit code: 4"), std::string::npos) << log;
  EXPECT_NE(log.find("\t\t\tWorkDir: " + P("work dir")), std::string::npos) << log;
  EXPECT_EQ(0, ExeBatFile(W8(Script("ok.sh", "exit 0")).c_str(), {}, u""));
}

// What a script writes, on its output and on its errors, goes into the log under its name,
// whatever its exit code; a silent script adds nothing.
TEST_F(UExe, BatFileOutputGoesIntoTheLog) {
  const std::string s = Script("talk.sh", "echo 'first line'; echo 'Пароль не назван' >&2; exit 0");
  EXPECT_EQ(0, ExeBatFile(W8(s).c_str(), {}, u""));
  const std::string log = LogText();
  EXPECT_NE(log.find("Output of " + s + ":\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\tfirst line\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\tПароль не назван\r\n"), std::string::npos) << log;
  const std::size_t before = LogText().size();
  EXPECT_EQ(0, ExeBatFile(W8(Script("quiet.sh", "exit 0")).c_str(), {}, u""));
  EXPECT_EQ(LogText().size(), before);
}

// ---- ExeSysCmmnd ------------------------------------------------------------------------

// copy with a wildcard takes the matching files only, keeps their times and replaces what
// is there; a pattern that matches nothing fails and is logged with the command.
TEST_F(UExe, CopyTakesTheMatchingFiles) {
  Write(P("Data/HW_PLX.dat"), "plx");
  Write(P("Data/HW_ZRG.dat"), "zrg");
  Write(P("Data/HW_AO.json"), "{}");
  Write(P("Data/Other.dat"), "no");
  Write(P("Tmp \"x\" $y/Data/HW_PLX.dat"), "old");
  const auto t = fs::last_write_time(P("Data/HW_PLX.dat")) - std::chrono::hours(30);
  fs::last_write_time(P("Data/HW_PLX.dat"), t);
  const std::string dst = P("Tmp \"x\" $y/Data");

  EXPECT_TRUE(ExeSysCmmnd(u"copy", {W8(P("Data/HW_*.dat")), W8(dst)}));
  EXPECT_EQ(Read(dst + "/HW_PLX.dat"), "plx");
  EXPECT_EQ(Read(dst + "/HW_ZRG.dat"), "zrg");
  EXPECT_FALSE(fs::exists(dst + "/Other.dat"));
  EXPECT_FALSE(fs::exists(dst + "/HW_AO.json"));
  EXPECT_EQ(fs::last_write_time(dst + "/HW_PLX.dat"), t);

  // One file to a new name, with the switch the interpreter took.
  EXPECT_TRUE(ExeSysCmmnd(u"COPY", {W8(P("Data/HW_AO.json")), W8(P("copy.json")), u"/Y"}));
  EXPECT_EQ(Read(P("copy.json")), "{}");

  EXPECT_FALSE(ExeSysCmmnd(u"copy", {W8(P("Data/HW_*.xml")), W8(dst)}));
  EXPECT_FALSE(ExeSysCmmnd(u"copy", {W8(P("Nowhere/HW_*.dat")), W8(dst)}));
  EXPECT_FALSE(ExeSysCmmnd(u"copy", {W8(P("Data/HW_PLX.dat"))}));
  const std::string log = LogText();
  EXPECT_NE(log.find("system"), std::string::npos);
  EXPECT_NE(log.find("copy " + P("Data/HW_*.xml")), std::string::npos) << log;
}

// xcopy: /S takes the subfolders that hold files, /E also the empty ones, no switch only
// the folder's own files; rmdir /S removes a tree, without /S only an empty folder; del.
TEST_F(UExe, TreeCommands) {
  Write(P("src/top.txt"), "top");
  Write(P("src/Data/DB/V.FDB"), "db");
  fs::create_directories(P("src/Empty"));

  EXPECT_TRUE(ExeSysCmmnd(u"xcopy", {W8(P("src")), W8(P("s")), u"/S", u"/Y"}));
  EXPECT_EQ(Read(P("s/Data/DB/V.FDB")), "db");
  EXPECT_EQ(Read(P("s/top.txt")), "top");
  EXPECT_FALSE(fs::exists(P("s/Empty")));

  EXPECT_TRUE(ExeSysCmmnd(u"xcopy", {W8(P("src")), W8(P("e")), u"/E"}));
  EXPECT_TRUE(fs::is_directory(P("e/Empty")));

  EXPECT_TRUE(ExeSysCmmnd(u"xcopy", {W8(P("src")), W8(P("flat"))}));
  EXPECT_EQ(Read(P("flat/top.txt")), "top");
  EXPECT_FALSE(fs::exists(P("flat/Data")));

  EXPECT_FALSE(ExeSysCmmnd(u"xcopy", {W8(P("src")), W8(P("x")), u"/Z"}));
  EXPECT_FALSE(ExeSysCmmnd(u"xcopy", {W8(P("nosrc")), W8(P("x")), u"/S"}));

  EXPECT_FALSE(ExeSysCmmnd(u"rmdir", {W8(P("s"))}));  // not empty
  EXPECT_TRUE(fs::exists(P("s/top.txt")));
  EXPECT_TRUE(ExeSysCmmnd(u"rmdir", {u"/S", u"/Q", W8(P("s"))}));
  EXPECT_FALSE(fs::exists(P("s")));
  EXPECT_FALSE(ExeSysCmmnd(u"rmdir", {W8(P("s")), u"/S", u"/Q"}));
  EXPECT_FALSE(ExeSysCmmnd(u"rmdir", {W8(P("src/top.txt")), u"/S"}));  // a file is no folder
  EXPECT_TRUE(fs::exists(P("src/top.txt")));

  EXPECT_TRUE(ExeSysCmmnd(u"del", {W8(P("e/*.txt")), u"/Q"}));
  EXPECT_FALSE(fs::exists(P("e/top.txt")));
  EXPECT_FALSE(ExeSysCmmnd(u"del", {W8(P("e/*.txt"))}));

  EXPECT_FALSE(ExeSysCmmnd(u"format", {u"c:"}));
}
