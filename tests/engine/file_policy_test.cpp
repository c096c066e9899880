// The automation file policy, on real files, folders and links in a fresh temporary folder.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <system_error>

#include "engine/file_policy.h"
#include "test_util.h"

namespace fs = std::filesystem;
using pellix::Json;
using pellix::engine::FilePolicy;

namespace {

// A fresh folder for one test, removed at the end.
struct TempDir {
  // Holds the canonical form of the folder, so that expected paths built from it equal what the
  // policy returns after resolving links and dots.
  fs::path base;
  TempDir() {
    // Static and pre-incremented, so two TempDirs in the same test and process still get distinct
    // names; the process id separates concurrent runs.
    static int counter = 0;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    fs::path p = fs::temp_directory_path() / ("pellix-" + std::string(info->test_suite_name()) + "-" +
                                              info->name() + "-" + std::to_string(::getpid()) + "-" +
                                              std::to_string(++counter));
    // Clears anything left under the same name by an earlier run before the folder is created
    // again.
    fs::remove_all(p);
    fs::create_directories(p);
    // canonical needs an existing path, which is why this runs after create_directories.
    base = fs::canonical(p);
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed cleanup from throwing out of the destructor.
    fs::remove_all(base, ec);
  }
  // Returns a string rather than a path, so results can be joined with + into the expected
  // messages below.
  std::string operator/(const std::string& rel) const { return (base / rel).string(); }
  // The temporary stream writes and closes at once; the default empty text gives a zero-byte file,
  // and the parent folder must already exist.
  void file(const std::string& rel, const std::string& text = "") const { std::ofstream(base / rel) << text; }
  void folder(const std::string& rel) const { fs::create_directories(base / rel); }
  // The target is stored as given, so a relative target such as "../outside" is resolved against
  // the link's own folder.
  void link(const std::string& rel, const fs::path& target) const { fs::create_symlink(target, base / rel); }
};

}  // namespace

// Each case pairs a policy and an operation with a path and the expected output, which is either
// the resolved path or the exact refusal text, so one table covers both grants and refusals.
TEST(FilePolicy, ResolvesPathsAndRefusesEveryWayOut) {
  TempDir t;
  t.folder("root/sub");
  t.folder("root2");
  t.folder("rootother");
  t.folder("outside");
  t.file("root/file.txt", "abc");
  t.file("root/sub/inner.txt");
  t.file("outside/secret.txt");
  t.link("root/esc", t / "outside");              // a folder link leading out of the root
  t.link("root/escfile", t / "outside/secret.txt");
  t.link("root/uplink", "../outside");            // a relative link leading out
  t.link("root/inlink", "sub");                   // a relative link staying inside
  // The link's target does not exist, even though it would lie inside the root.
  t.link("root/dangling", t / "root/nothing");
  t.link("root/outdangling", t / "outside/nothing");

  const std::string root = t / "root", root2 = t / "root2";
  FilePolicy none, read1, write1, read2, write2;
  ASSERT_TRUE(read1.add_read_root(root).ok());
  // The trailing slash is dropped on resolving, as the later message "outside the write root " +
  // root shows.
  ASSERT_TRUE(write1.add_write_root(root + "/").ok());
  ASSERT_TRUE(read2.add_read_root(root).ok());
  ASSERT_TRUE(read2.add_read_root(root2).ok());
  ASSERT_TRUE(write2.add_write_root(root).ok());
  // inlink leads to root/sub, the two parent steps climb to the temporary folder, and then root2
  // follows, so this grants root2.
  ASSERT_TRUE(write2.add_write_root(t / "root/inlink/../../root2").ok());  // resolved like any path

  const std::string rejected = "automation path rejected: ";
  // The refusal quotes the path as it was given, not its resolved form.
  auto outside_read = [&](const std::string& p) { return rejected + "outside the read root " + root + ": " + p; };
  // Takes the platform library's own text for ENOTDIR, so the expectation matches whatever wording
  // the system produces.
  const std::string not_a_dir = std::make_error_code(std::errc::not_a_directory).message();

  enum Op { Read, Write };
  struct Case {
    const FilePolicy* policy;
    Op op;
    std::string path;
    std::string want;  // the resolved path, or the refusal message
  };
  // The rootother cases show that containment is checked by whole path components, not by string
  // prefix. A parent step after a missing folder is refused rather than cancelled lexically.
  // console.txt passes, while nul.txt and CON are refused, so only a whole reserved name, with or
  // without an extension, counts.
  const Case cases[] = {
      // Inside the root: existing files and folders, new files, links that stay inside.
      {&read1, Read, t / "root/file.txt", t / "root/file.txt"},
      {&read1, Read, root, root},
      {&read1, Read, t / "root/./sub/../file.txt", t / "root/file.txt"},
      {&read1, Read, t / "root/inlink/inner.txt", t / "root/sub/inner.txt"},
      {&read1, Read, t / "root/console.txt", t / "root/console.txt"},
      {&write1, Write, t / "root/new.txt", t / "root/new.txt"},
      {&write1, Write, t / "root/sub/new.txt", t / "root/sub/new.txt"},
      {&write2, Write, t / "root2/new.txt", t / "root2/new.txt"},
      {&read2, Read, t / "root2", root2},
      // Escapes through links and parent steps.
      {&read1, Read, t / "root/esc/secret.txt", outside_read(t / "root/esc/secret.txt")},
      {&read1, Read, t / "root/escfile", outside_read(t / "root/escfile")},
      {&read1, Read, t / "root/uplink/secret.txt", outside_read(t / "root/uplink/secret.txt")},
      {&read1, Read, t / "root/../outside", outside_read(t / "root/../outside")},
      {&read1, Read, t / "root/../rootother/x", outside_read(t / "root/../rootother/x")},
      {&read1, Read, t / "rootother", outside_read(t / "rootother")},
      {&read1, Read, t / "root/missing/../file.txt",
       rejected + "parent traversal below a folder that doesn't exist: " + (t / "root/missing/../file.txt")},
      {&read1, Read, t / "root/dangling", rejected + "a link that leads nowhere: " + (t / "root/dangling")},
      {&write1, Write, t / "root/outdangling", rejected + "a link that leads nowhere: " + (t / "root/outdangling")},
      {&read1, Read, t / "root/file.txt/x",
       rejected + "cannot resolve " + (t / "root/file.txt/x") + ": " + not_a_dir},
      // Reserved device names, in any case and with an extension, anywhere in the path.
      {&read1, Read, t / "root/nul.txt", rejected + "reserved device names are not allowed: " + (t / "root/nul.txt")},
      {&read1, Read, t / "root/CON", rejected + "reserved device names are not allowed: " + (t / "root/CON")},
      {&write1, Write, t / "root/Com1/a.txt",
       rejected + "reserved device names are not allowed: " + (t / "root/Com1/a.txt")},
      {&read1, Read, "", rejected + "path is empty"},
      // Authority: none at all, or of the other kind only.
      {&none, Read, t / "root/file.txt",
       "automation filesystem access is not granted: read authority is absent: " + (t / "root/file.txt")},
      {&none, Write, t / "root/new.txt",
       "automation filesystem access is not granted: write authority is absent: " + (t / "root/new.txt")},
      {&read2, Write, t / "root/new.txt",
       "automation filesystem access is not granted: write authority is absent: " + (t / "root/new.txt")},
      {&write1, Read, t / "root/file.txt",
       "automation filesystem access is not granted: read authority is absent: " + (t / "root/file.txt")},
      // Outside the one write root, or outside all of several roots.
      {&write1, Write, t / "outside/x", rejected + "outside the write root " + root + ": " + (t / "outside/x")},
      {&read2, Read, t / "outside/secret.txt",
       rejected + "outside the read roots " + root + ", " + root2 + ": " + (t / "outside/secret.txt")},
      {&write2, Write, t / "root/esc/x",
       rejected + "outside the write roots " + root + ", " + root2 + ": " + (t / "root/esc/x")},
  };
  for (const Case& c : cases) {
    // Every case goes through the same call for its operation, so one policy object serves many
    // cases.
    auto r = c.op == Read ? c.policy->check_read(c.path) : c.policy->check_write(c.path);
    // On failure, the streamed text names the operation and the path, so the failing row can be
    // found.
    EXPECT_EQ(r.ok() ? r->string() : r.error().message, c.want) << (c.op == Read ? "read " : "write ") << c.path;
  }

  // A root is resolved like any path; one that cannot be resolved is not granted.
  FilePolicy p;
  // The root goes through the same resolution as a checked path, so a parent step below the
  // missing folder refuses it.
  auto bad = p.add_read_root(t / "root/missing/../sub");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message,
            rejected + "parent traversal below a folder that doesn't exist: " + (t / "root/missing/../sub"));
  // The refused root left p with no read authority at all.
  EXPECT_FALSE(p.check_read(t / "root/sub").ok());

  // Programs acting for the user directly are not held to roots, but an empty path is still no path.
  FilePolicy all = FilePolicy::unrestricted();
  // Unrestricted still resolves paths: outside/../outside/x becomes outside/x even though x does
  // not exist.
  EXPECT_EQ(all.check_write(t / "outside/../outside/x")->string(), t / "outside/x");
  EXPECT_EQ(all.check_read("").error().message, rejected + "path is empty");
}

TEST(FileList, ListsAGrantedFolderSorted) {
  TempDir t;
  t.folder("root/list/a");
  t.file("root/list/b.txt", "hello");
  t.file("root/list/B.txt");
  // A relative link to a file in the same folder.
  t.link("root/list/c", "b.txt");
  t.link("root/list/gone", "nothing");
  t.file("outside.txt");
  // An absolute link leading out of the granted root.
  t.link("root/out", t / "outside.txt");
  const std::string list = t / "root/list";

  pellix::engine::Session s;
  ASSERT_TRUE(s.files.add_read_root(t / "root").ok());
  // B.txt sorts before a, so names are ordered by byte value with uppercase first. Folders and
  // links carry no size, and the links c and gone are reported as links, whether or not they lead
  // anywhere.
  Json want = {{"path", list},
               {"entries",
                {{{"name", "B.txt"}, {"kind", "file"}, {"size", 0}},
                 {{"name", "a"}, {"kind", "folder"}},
                 {{"name", "b.txt"}, {"kind", "file"}, {"size", 5}},
                 {{"name", "c"}, {"kind", "link"}},
                 {{"name", "gone"}, {"kind", "link"}}}},
               {"truncated", false}};
  EXPECT_EQ(pellix::test::ok(s, "file.list", {{"path", list}}), want);
  EXPECT_EQ(pellix::test::ok(s, "file.list", {{"path", t / "root/list/a"}})["entries"], Json::array());

  using pellix::test::err;
  EXPECT_EQ(err(s, "file.list", {{"path", t / "root/list/b.txt"}}), (t / "root/list/b.txt") + ": not a folder");
  // A missing path gets the same "not a folder" message as a file.
  EXPECT_EQ(err(s, "file.list", {{"path", t / "root/list/nothing"}}), (t / "root/list/nothing") + ": not a folder");
  // The link is checked against the read root before any listing, so its outside target is
  // refused.
  EXPECT_EQ(err(s, "file.list", {{"path", t / "root/out"}}),
            "automation path rejected: outside the read root " + (t / "root") + ": " + (t / "root/out"));
  EXPECT_EQ(err(s, "file.list", {}), "invalid parameters for `file.list`: `path` is required");

  // A fresh session has no read root, so even the folder granted above is refused.
  pellix::engine::Session ungranted;
  EXPECT_EQ(err(ungranted, "file.list", {{"path", list}}),
            "automation filesystem access is not granted: read authority is absent: " + list);
}
