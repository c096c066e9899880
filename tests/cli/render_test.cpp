// `figuresmith render`: a saved document to an image file, through the real program.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/executor.h"
#include "render/image_decode.h"
#include "temp_folder.h"

namespace fs = std::filesystem;
using pellix::Json;

namespace {

using pellix::testing::slurp;

struct Folder : pellix::testing::TempFolder {
  Folder() : TempFolder("pellix-render") {}
};

struct Outcome {
  int status = -1;
  std::string err;
};

// `figuresmith render ARGS`, run from `cwd`.
Outcome render(const Folder& cwd, const std::string& args) {
  // stderr goes to a file in the folder, which is read back and then removed.
  const std::string err = cwd / ".err";
  const std::string cmd = "cd '" + cwd.base.string() + "' && timeout 60 '" + FIGURESMITH_BIN + "' render " + args +
                          " </dev/null >/dev/null 2>'" + err + "'";
  const int raw = std::system(cmd.c_str());
  Outcome r;
  // A death by signal maps to 128 + the signal number, as a shell reports it. A timeout appears as
  // timeout's own exit status.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  r.err = slurp(err);
  fs::remove(err);
  return r;
}

// Runs a command in this process. A refusal fails the test with its message and returns null.
Json ok(pellix::engine::Session& s, const std::string& id, const Json& params) {
  auto r = pellix::engine::execute(s, id, params);
  EXPECT_TRUE(r.ok()) << id << ": " << (r.ok() ? "" : r.error().message);
  return r.ok() ? *r : Json();
}

// Two 100 × 50 pt artboards, 20 pt apart: red (10, 10)–(40, 30) on the first, blue (130, 20)–(170, 40)
// on the second; saved as `name` in the folder.
void save_drawing(const Folder& f, const std::string& name) {
  pellix::engine::Session s;
  ASSERT_TRUE(s.files.add_write_root(f.base.string()).ok());
  // The second artboard begins 20 pt after the first ends, at x = 120.
  ok(s, "file.new", {{"width", 100}, {"height", 50}, {"artboards", 2}});
  for (auto [box, color] : {std::pair<std::array<int, 4>, const char*>{{10, 10, 30, 20}, "#ff0000"},
                            {{130, 20, 40, 20}, "#0000ff"}}) {
    // box holds x, y, width and height, so the red one covers (10, 10)–(40, 30).
    Json id = ok(s, "shape.rectangle", {{"x", box[0]}, {"y", box[1]}, {"width", box[2]}, {"height", box[3]}})["id"];
    ok(s, "paint.setFill", {{"ids", {id}}, {"color", color}});
    ok(s, "paint.setStroke", {{"ids", {id}}, {"none", true}});
  }
  // Saving works only because the folder was added as a write root above.
  ok(s, "document.save", {{"path", f / name}});
}

pellix::render::Image decode(const std::string& bytes) {
  auto img = pellix::render::decode_image(bytes, "image");
  EXPECT_TRUE(img.ok()) << (img.ok() ? "" : img.error().message);
  return img.ok() ? *img : pellix::render::Image();
}

TEST(FigureSmithRender, WritesTheArtboardAsAnImage) {
  Folder f;
  save_drawing(f, "drawing.figuresmith");
  fs::create_directories(f.base / "out");
  // Traced cases: by default one pixel per point, so (20, 15) is inside the red rectangle. At
  // --ppi 144, artboard 2 becomes 200 × 100, the blue rectangle's local (10, 20)–(50, 40) pt turns
  // into pixels (20, 40)–(100, 80), and (40, 50) falls inside it. At --ppi 36, artboard 1 becomes
  // 50 × 25; red starts at pixel 5, so (0, 0) is transparent.
  const struct {
    std::string args, out;
    int w, h, x, y;
    std::array<std::uint8_t, 4> pixel;
  } cases[] = {
      {"drawing.figuresmith out/a.png", "out/a.png", 100, 50, 20, 15, {255, 0, 0, 255}},
      {"drawing.figuresmith out/b.png --artboard 2 --ppi 144", "out/b.png", 200, 100, 40, 50, {0, 0, 255, 255}},
      {"--ppi 36 '" + (f / "drawing.figuresmith") + "' '" + (f / "out/c.png") + "' --artboard 1", "out/c.png", 50, 25, 0, 0,
       {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    Outcome r = render(f, c.args);
    EXPECT_EQ(r.status, 0) << c.args << ": " << r.err;
    EXPECT_EQ(r.err, "");
    const std::string bytes = slurp(f / c.out);
    // The file must start with the PNG signature before it is decoded.
    ASSERT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1A\n") << c.args;
    pellix::render::Image img = decode(bytes);
    EXPECT_EQ(img.width, c.w) << c.args;
    EXPECT_EQ(img.height, c.h) << c.args;
    EXPECT_EQ(img.rgba(c.x, c.y), c.pixel) << c.args;
  }
  // A .jpg name makes a JPEG.
  EXPECT_EQ(render(f, "drawing.figuresmith out/d.jpg").status, 0);
  // The leading bytes must be JPEG's.
  EXPECT_EQ(slurp(f / "out/d.jpg").substr(0, 3), "\xFF\xD8\xFF");
  EXPECT_EQ(decode(slurp(f / "out/d.jpg")).width, 100);
}

TEST(FigureSmithRender, FailuresExitWithOne) {
  Folder f;
  save_drawing(f, "drawing.figuresmith");
  const std::string whole = slurp(f / "drawing.figuresmith");
  // The first half of a valid file is a truncated document.
  std::ofstream(f / "half.figuresmith", std::ios::binary) << whole.substr(0, whole.size() / 2);
  // Arbitrary bytes that aren't a document.
  std::ofstream(f / "noise.figuresmith", std::ios::binary) << std::string(300, '\x5A');
  const struct {
    std::string args, message;  // "": any message
  } cases[] = {
      {"missing.figuresmith out.png", ""},
      {"nowhere/drawing.figuresmith out.png", ""},
      {"half.figuresmith out.png", ""},
      {"noise.figuresmith out.png", ""},
      {"drawing.figuresmith out.png --artboard 3", "figuresmith: there is no artboard 3: drawing.figuresmith has 2\n"},
      {"drawing.figuresmith out.png --ppi -5", "figuresmith: ppi must be a positive number, not -5\n"},
      {"drawing.figuresmith out.gif", "figuresmith: no encoder for gif yet\n"},
  };
  // Every failure exits with 1, writes exactly one line to stderr with the program's prefix, and
  // leaves no out.png behind.
  for (const auto& c : cases) {
    Outcome r = render(f, c.args);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_EQ(r.err.rfind("figuresmith: ", 0), 0u) << c.args << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    if (!c.message.empty()) {
      EXPECT_EQ(r.err, c.message);
    }
    EXPECT_FALSE(fs::exists(f / "out.png")) << c.args;
  }
}

TEST(FigureSmithRender, BadUsageExitsWithTwo) {
  Folder f;
  // No drawing exists in this folder, yet every case exits with 2, so arguments are checked before
  // any file is opened. Artboards count from 1, which makes 0 a usage error.
  for (const std::string args : {"", "drawing.figuresmith", "a b c", "a b --artboard", "a b --artboard 0", "a b --artboard x",
                                 "a b --ppi fast", "a b --dpi 300"}) {
    Outcome r = render(f, args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_NE(r.err.find("usage: figuresmith"), std::string::npos) << args;
  }
}

}  // namespace
