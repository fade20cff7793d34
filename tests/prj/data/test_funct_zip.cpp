// ZIP archives: the empty archive's bytes, packing a folder (its own name as the top
// entry) or a file, the round trip with contents, modes and times, the failures that must
// leave no archive, and extraction of hostile or damaged archives, which must write
// nothing outside (and, refused, nothing at all inside) the destination.
#include <zip.h>

#include <random>
#include <vector>

#include "data_test_support.h"
#include "platform/fs/files.h"

using namespace datatest;

namespace {

std::u16string W16(const fs::path& p) { return Utf16FromUtf8(p.string()); }

struct ZIP_ENTRY {
  std::string name;
  std::string data;
  zip_uint32_t unixMode;  // 0: none recorded
};

void MakeZip(const fs::path& path, const std::vector<ZIP_ENTRY>& entries, bool store = false) {
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(za, nullptr);
  for (const ZIP_ENTRY& e : entries) {
    zip_int64_t idx;
    if (!e.name.empty() && e.name.back() == '/') {
      idx = zip_dir_add(za, e.name.c_str(), 0);
    } else {
      zip_source_t* src = zip_source_buffer(za, e.data.data(), e.data.size(), 0);
      idx = zip_file_add(za, e.name.c_str(), src, ZIP_FL_OVERWRITE);
    }
    ASSERT_GE(idx, 0) << e.name;
    if (store) zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), ZIP_CM_STORE, 0);
    if (e.unixMode)
      zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(idx), 0, ZIP_OPSYS_UNIX, e.unixMode << 16);
  }
  ASSERT_EQ(zip_close(za), 0);
}

std::vector<std::string> ZipNames(const fs::path& path) {
  std::vector<std::string> names;
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &err);
  if (!za) return names;
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); i++)
    names.push_back(zip_get_name(za, static_cast<zip_uint64_t>(i), 0));
  zip_discard(za);
  return names;
}

// Every file and folder below `root`, relative, sorted.
std::vector<std::string> Tree(const fs::path& root) {
  std::vector<std::string> all;
  if (!fs::exists(root)) return all;
  for (const auto& e : fs::recursive_directory_iterator(root))
    all.push_back(fs::relative(e.path(), root).string() + (e.is_directory() ? "/" : ""));
  std::sort(all.begin(), all.end());
  return all;
}

std::int64_t MTimeNs(const fs::path& p) {
  FILETIME ft{};
  GetFileTimes(p.string(), nullptr, nullptr, &ft);
  return UnixNsFromFileTime(ft);
}

class ZipTest : public DataFixture {
 protected:
  fs::path Src() const { return dir_ / "src"; }
  fs::path Out() const { return dir_ / "out"; }
  fs::path Arc() const { return dir_ / "arc.zip"; }
};

TEST_F(ZipTest, EmptyArchiveIsTheBareEndRecord) {
  ASSERT_TRUE(CreateEmptyZipFile(W16(Arc()).c_str()));
  std::string expect("PK\x05\x06", 4);
  expect.append(18, '\0');
  EXPECT_EQ(ReadBytes(Arc()), expect);
  EXPECT_EQ(GetZipItemsCount(W16(Arc()).c_str()), 0);

  EXPECT_FALSE(CreateEmptyZipFile(W16(dir_ / "none" / "a.zip").c_str()));
  EXPECT_TRUE(Logged("_wfopen"));
}

// The configuration export's layout: the packed folder is the top entry; contents,
// modes, times, empty folders and Cyrillic names come back unchanged.
TEST_F(ZipTest, FolderRoundTripKeepsLayoutContentsModesAndTimes) {
  fs::path top = Src() / "_Vestral_cnfg_";
  std::string db(300000, '\0');
  std::mt19937 rnd(7);
  for (char& c : db) c = static_cast<char>(rnd());
  WriteBytes(top / "Data" / "HW_AO.json", "{\n}\n");
  WriteBytes(top / "Data" / "DB" / "VESTRAL.FDB", db);
  WriteBytes(top / "журнал 1.log", "строка");
  fs::create_directories(top / "Empty");
  fs::permissions(top / "Data" / "HW_AO.json", fs::perms(0600));
  FILETIME t = FileTimeFromUnixNs(1700000000LL * 1000000000);
  ASSERT_TRUE(SetFileTimes((top / "Data" / "DB" / "VESTRAL.FDB").string(), nullptr, &t, &t));

  ASSERT_TRUE(ZipFile(W16(top).c_str(), W16(Arc()).c_str()));
  std::vector<std::string> names = ZipNames(Arc());
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names[0], "_Vestral_cnfg_/");
  for (const std::string& n : names) EXPECT_EQ(n.rfind("_Vestral_cnfg_/", 0), 0u) << n;
  EXPECT_EQ(GetZipItemsCount(W16(Arc()).c_str()), static_cast<std::int32_t>(names.size()));

  fs::create_directories(Out());
  ASSERT_TRUE(UnzipFile(W16(Arc()).c_str(), W16(Out()).c_str()));
  EXPECT_EQ(Tree(Out()), Tree(Src()));
  fs::path back = Out() / "_Vestral_cnfg_";
  EXPECT_EQ(ReadBytes(back / "Data" / "DB" / "VESTRAL.FDB"), db);
  EXPECT_EQ(ReadBytes(back / "журнал 1.log"), "строка");
  EXPECT_EQ(fs::status(back / "Data" / "HW_AO.json").permissions(), fs::perms(0600));
  // ZIP keeps times to two seconds.
  EXPECT_NEAR(MTimeNs(back / "Data" / "DB" / "VESTRAL.FDB") / 1000000000, 1700000000, 2);
}

// A single file is the archive's one entry; a trailing separator on a folder changes
// nothing; links inside a folder are not followed out of it.
TEST_F(ZipTest, FileAndFolderForms) {
  WriteBytes(Src() / "report.csv", "a;b;\r\n");
  ASSERT_TRUE(ZipFile(W16(Src() / "report.csv").c_str(), W16(Arc()).c_str()));
  EXPECT_EQ(ZipNames(Arc()), std::vector<std::string>{"report.csv"});

  WriteBytes(dir_ / "secret.txt", "secret");
  fs::create_symlink(dir_ / "secret.txt", Src() / "link.txt");
  ASSERT_TRUE(ZipFile(Utf16FromUtf8(Src().string() + "/").c_str(), W16(Arc()).c_str()));
  EXPECT_EQ(ZipNames(Arc()), (std::vector<std::string>{"src/", "src/report.csv"}));

  // An archive written into the folder it packs does not pack itself.
  ASSERT_TRUE(ZipFile(W16(Src()).c_str(), W16(Src() / "self.zip").c_str()));
  EXPECT_EQ(ZipNames(Src() / "self.zip"), (std::vector<std::string>{"src/", "src/report.csv"}));
}

// Every failure leaves no archive file behind.
TEST_F(ZipTest, FailuresLeaveNoArchive) {
  EXPECT_FALSE(ZipFile(W16(dir_ / "missing").c_str(), W16(Arc()).c_str()));
  EXPECT_FALSE(fs::exists(Arc()));
  WriteBytes(Src() / "a.txt", "a");
  EXPECT_FALSE(ZipFile(W16(Src()).c_str(), W16(dir_ / "none" / "a.zip").c_str()));
  EXPECT_FALSE(fs::exists(dir_ / "none"));
}

// Hostile names: each archive is refused whole, so the harmless entry before the bad one
// is not written either, and nothing appears outside the destination.
TEST_F(ZipTest, EntriesThatEscapeTheDestinationRefuseTheArchive) {
  const char* bad[] = {"../evil.txt", "/abs/evil.txt", "a/../../evil.txt", "a\\..\\..\\evil.txt",
                       "C:/evil.txt", "C:evil.txt", "\\evil.txt", "..", ""};
  for (const char* name : bad) {
    SCOPED_TRACE(name);
    fs::remove_all(Out());
    fs::create_directories(Out() / "in");
    MakeZip(Arc(), {{"ok.txt", "fine", 0}, {name, "evil", 0}});
    fs::current_path(Out() / "in");
    EXPECT_FALSE(UnzipFile(W16(Arc()).c_str(), W16(Out() / "in").c_str()));
    fs::current_path(dir_);
    EXPECT_EQ(Tree(Out()), std::vector<std::string>{"in/"});
  }
  // A link entry could point anywhere; it is refused like a bad name.
  MakeZip(Arc(), {{"link", "/etc/passwd", 0120777}, {"link/x", "evil", 0}});
  EXPECT_FALSE(UnzipFile(W16(Arc()).c_str(), W16(Out() / "in").c_str()));
  EXPECT_EQ(Tree(Out()), std::vector<std::string>{"in/"});
  EXPECT_TRUE(Logged("UnzipFile."));
}

// Links already in the destination are never written through: a folder link stops the
// extraction, a file link is replaced by the extracted file.
TEST_F(ZipTest, LinksInTheDestinationAreNotFollowed) {
  fs::path outside = dir_ / "outside";
  fs::create_directories(outside);
  WriteBytes(outside / "target.txt", "keep");
  fs::create_directories(Out());
  fs::create_directory_symlink(outside, Out() / "sub");
  fs::create_symlink(outside / "target.txt", Out() / "file.txt");

  MakeZip(Arc(), {{"file.txt", "new", 0}});
  ASSERT_TRUE(UnzipFile(W16(Arc()).c_str(), W16(Out()).c_str()));
  EXPECT_FALSE(fs::is_symlink(Out() / "file.txt"));
  EXPECT_EQ(ReadBytes(Out() / "file.txt"), "new");
  EXPECT_EQ(ReadBytes(outside / "target.txt"), "keep");

  MakeZip(Arc(), {{"sub/evil.txt", "evil", 0}});
  EXPECT_FALSE(UnzipFile(W16(Arc()).c_str(), W16(Out()).c_str()));
  EXPECT_EQ(Tree(outside), std::vector<std::string>{"target.txt"});
}

// Archives made on Windows: backslash separators, no Unix modes; existing files are
// replaced. A missing destination, a damaged or a truncated archive fail cleanly.
TEST_F(ZipTest, WindowsNamesReplacementAndDamagedArchives) {
  fs::create_directories(Out());
  WriteBytes(Out() / "dir" / "f.txt", "old");
  MakeZip(Arc(), {{"dir\\f.txt", "new", 0}, {"dir\\sub\\g.txt", "g", 0}, {"./h.txt", "h", 0}});
  ASSERT_TRUE(UnzipFile(W16(Arc()).c_str(), W16(Out()).c_str()));
  EXPECT_EQ(ReadBytes(Out() / "dir" / "f.txt"), "new");
  EXPECT_EQ(ReadBytes(Out() / "dir" / "sub" / "g.txt"), "g");
  EXPECT_EQ(ReadBytes(Out() / "h.txt"), "h");

  EXPECT_FALSE(UnzipFile(W16(Arc()).c_str(), W16(dir_ / "nowhere").c_str()));

  std::string bytes = ReadBytes(Arc());
  WriteBytes(dir_ / "cut.zip", bytes.substr(0, bytes.size() / 2));
  EXPECT_FALSE(UnzipFile(W16(dir_ / "cut.zip").c_str(), W16(Out()).c_str()));
  EXPECT_EQ(GetZipItemsCount(W16(dir_ / "cut.zip").c_str()), 0);

  // A flipped byte inside the stored data fails its check sum; the file is not left half-written.
  MakeZip(Arc(), {{"data.bin", std::string(1000, 'z'), 0}}, true);
  bytes = ReadBytes(Arc());
  std::size_t at = bytes.find(std::string(1000, 'z')) + 500;
  ASSERT_NE(at, std::string::npos + 500);
  bytes[at] = static_cast<char>(bytes[at] ^ 0x55);
  WriteBytes(dir_ / "bad.zip", bytes);
  fs::remove_all(Out());
  fs::create_directories(Out());
  EXPECT_FALSE(UnzipFile(W16(dir_ / "bad.zip").c_str(), W16(Out()).c_str()));
  EXPECT_FALSE(fs::exists(Out() / "data.bin"));
}

}  // namespace
