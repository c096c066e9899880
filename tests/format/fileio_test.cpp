// The file commands on real files in a temporary folder granted to the automation connection.
#include <gtest/gtest.h>

#include "../engine/test_util.h"
#include "format/file_io.h"
#include "format/gzip.h"
#include "format/native.h"
#include "format_test_util.h"

using namespace pellix;
using namespace pellix::engine;
using test::err;
using test::ok;

namespace {

// Grants one temporary folder as both the read root and the write root, so each path a test saves
// or opens must lie under dir.base. Each test starts its own document with file.new.
struct Fixture {
  test::TempDir dir;
  Session s;
  Fixture() {
    EXPECT_TRUE(s.files.add_read_root(dir.base.string()).ok());
    EXPECT_TRUE(s.files.add_write_root(dir.base.string()).ok());
  }
  // Depth 0 returns the summary fields the tests read: dirty, title, path, format, history and
  // selection. json() dumps the whole document to a string so two states can be compared exactly.
  Json inspect() { return ok(s, "document.inspect", {{"depth", 0}}); }
  std::string json() { return ok(s, "document.json").dump(); }
};

}  // namespace

TEST(FileCommands, SaveOpenAndTheModifiedFlag) {
  Fixture f;
  ok(f.s, "file.new");
  test::rect(f.s);
  EXPECT_TRUE(f.inspect()["dirty"]);
  const std::string path = f.dir / "Poster.figuresmith";
  // The modified timestamp is passed explicitly so the metadata check below can match it.
  Json saved = ok(f.s, "document.save", {{"path", path}, {"modified", "2024-05-01T10:00:00Z"}});
  EXPECT_EQ(saved["path"], path);
  EXPECT_EQ(saved["format"], "figuresmith");
  // The reported byte count must equal the size of the file actually written.
  EXPECT_EQ(saved["bytes"], f.dir.read("Poster.figuresmith").size());
  EXPECT_EQ(saved["warnings"], Json::array());
  Json info = f.inspect();
  EXPECT_FALSE(info["dirty"]);
  EXPECT_EQ(info["title"], "Poster");
  EXPECT_EQ(info["fileInfoTitle"], "Poster");
  EXPECT_EQ(info["path"], path);
  Json meta = ok(f.s, "document.json")["metadata"];
  EXPECT_EQ(meta["modified"], "2024-05-01T10:00:00Z");
  EXPECT_NE(meta["created"], meta["modified"]);  // file.new set it; a save only adds it when missing
  EXPECT_TRUE(format::is_gzip(f.dir.read("Poster.figuresmith")));  // Use Compression is on by default

  // Undo back to the saved state is clean again.
  test::rect(f.s, 20, 20);
  EXPECT_TRUE(f.inspect()["dirty"]);
  // Dirtiness follows the history position rather than a simple flag. Undoing the one edit made
  // after the save returns to the saved state and is clean again, and redoing it makes the
  // document dirty.
  ok(f.s, "edit.undo");
  EXPECT_FALSE(f.inspect()["dirty"]);
  ok(f.s, "edit.redo");
  EXPECT_TRUE(f.inspect()["dirty"]);

  // Save without a path writes to the document's own path and clears the flag.
  Json again = ok(f.s, "document.save", {{"modified", nullptr}, {"compress", false}});
  EXPECT_EQ(again["path"], path);
  EXPECT_FALSE(f.inspect()["dirty"]);
  EXPECT_EQ(f.dir.read("Poster.figuresmith").substr(0, 1), "{");

  // Opening adds a tab with exactly the saved document; by content, whatever the extension says.
  const std::string mine = f.json();
  // The copy's extension says nothing about its format, so the open must detect figuresmith from
  // the content.
  std::filesystem::copy_file(path, f.dir / "renamed.txt");
  for (const std::string& name : {std::string("Poster.figuresmith"), std::string("renamed.txt")}) {
    Json opened = ok(f.s, "document.open", {{"path", f.dir / name}});
    // The title is the file name's stem: "renamed.txt" gives "renamed".
    EXPECT_EQ(opened["title"], std::filesystem::path(name).stem().string());
    EXPECT_EQ(opened["format"], "figuresmith");
    EXPECT_EQ(opened["warnings"], Json::array());
    EXPECT_EQ(opened.size(), 4u);  // index, title, format, warnings
    // The newly opened tab becomes the active one.
    EXPECT_EQ(*f.s.active, opened["index"].get<std::size_t>());
    EXPECT_EQ(f.json(), mine);
    EXPECT_FALSE(f.inspect()["dirty"]);
    // A freshly opened document starts with an empty undo history.
    EXPECT_EQ(f.s.active_document()->undo.size(), 0u);
  }
}

TEST(FileCommands, BytesInAndOutWithoutAPath) {
  Fixture f;
  ok(f.s, "file.new");
  test::rect(f.s);
  // This document has never had a path, so save writes nothing to disk. It returns the bytes as
  // Base64 with a suggested name of title plus extension, and no folder.
  Json out = ok(f.s, "document.save", {{"version", 3}});
  EXPECT_EQ(out["name"], "Untitled-1.figuresmith");
  EXPECT_EQ(out["format"], "figuresmith");
  EXPECT_FALSE(out.contains("folder"));
  EXPECT_TRUE(f.inspect()["dirty"]);  // nowhere to save it, so it stays modified
  const std::string bytes = *format::base64::decode(out["dataBase64"].get<std::string>());
  // The header of the returned bytes carries the requested version 3.
  EXPECT_EQ(format::decode_header(bytes)->version, 3);

  // Opening from bytes takes its title from the stem of `name`. The tab has no path, so a later
  // save again returns bytes rather than writing.
  Json opened = ok(f.s, "document.open", {{"name", "From bytes.figuresmith"}, {"dataBase64", out["dataBase64"]}});
  EXPECT_EQ(opened["title"], "From bytes");
  Json info = f.inspect();
  EXPECT_EQ(info["path"], nullptr);
  EXPECT_FALSE(info["dirty"]);
  EXPECT_TRUE(ok(f.s, "document.save").contains("dataBase64"));

  // serialize returns bytes without changing the document. The template flag is present in the
  // serialized text but not in document.json.
  Json serial = ok(f.s, "document.serialize", {{"format", "template"}, {"compress", false}});
  EXPECT_EQ(serial["format"], "template");
  const std::string text = *format::base64::decode(serial["dataBase64"].get<std::string>());
  EXPECT_EQ(serial["bytes"], text.size());
  EXPECT_TRUE(Json::parse(text)["document"]["template"]);
  EXPECT_FALSE(ok(f.s, "document.json").contains("template"));

  // Version 2 is serialized uncompressed because version 2 files refuse compression, as the
  // refusals test shows. Its top-level format field reads "pictorium".
  Json v2 = ok(f.s, "document.serialize", {{"version", 2}, {"compress", false}});
  EXPECT_EQ(Json::parse(*format::base64::decode(v2["dataBase64"].get<std::string>()))["format"], "pictorium");
}

TEST(FileCommands, SaveAsSaveCopyAndTemplates) {
  Fixture f;
  ok(f.s, "file.new");
  ok(f.s, "document.save", {{"path", f.dir / "a.figuresmith"}});
  test::rect(f.s);

  // saveCopy writes the file but keeps the document's title, path and dirty state.
  Json copy = ok(f.s, "file.saveCopy", {{"path", f.dir / "copy.figuresmith"}});
  EXPECT_EQ(copy["path"], f.dir / "copy.figuresmith");
  Json info = f.inspect();
  EXPECT_EQ(info["title"], "a");
  EXPECT_TRUE(info["dirty"]);
  EXPECT_EQ(info["path"], f.dir / "a.figuresmith");
  // With no path, saveCopy suggests "<title> copy" in the document's own folder.
  Json unnamed = ok(f.s, "file.saveCopy");
  EXPECT_EQ(unnamed["name"], "a copy.figuresmith");
  EXPECT_EQ(unnamed["folder"], f.dir.base.string());

  // saveAs moves the document to the new path, renames it after the file and clears dirty.
  ok(f.s, "file.saveAs", {{"path", f.dir / "b.figuresmith"}});
  info = f.inspect();
  EXPECT_EQ(info["title"], "b");
  EXPECT_FALSE(info["dirty"]);
  EXPECT_EQ(info["path"], f.dir / "b.figuresmith");

  test::rect(f.s, 30, 30);
  // saveAsTemplate, like saveCopy, leaves the document's identity and dirty flag alone. Without a
  // path it suggests "<title>.fstemplate".
  Json t = ok(f.s, "file.saveAsTemplate", {{"path", f.dir / "brochure.fstemplate"}});
  EXPECT_EQ(t["format"], "template");
  info = f.inspect();
  EXPECT_EQ(info["title"], "b");
  EXPECT_TRUE(info["dirty"]);
  EXPECT_EQ(ok(f.s, "file.saveAsTemplate")["name"], "b.fstemplate");
  // Captured after the third rectangle, so the compared layers include it.
  const std::string content = f.json();

  // A template opens as a new untitled document, however it is opened.
  for (const char* command : {"file.newFromTemplate", "document.open"}) {
    Json opened = ok(f.s, command, {{"path", f.dir / "brochure.fstemplate"}});
    EXPECT_EQ(opened["format"], "template");
    // rfind with position 0 is a prefix test: the title must start with "Untitled-".
    EXPECT_EQ(opened["title"].get<std::string>().rfind("Untitled-", 0), 0u);
    Json ni = f.inspect();
    EXPECT_EQ(ni["path"], nullptr);
    EXPECT_FALSE(ni["dirty"]);
    Json d = ok(f.s, "document.json");
    EXPECT_FALSE(d.contains("template"));
    EXPECT_EQ(d["layers"], Json::parse(content)["layers"]);
  }
  // The two template opens became tabs 1 and 2 after the saved document at index 0, numbered in
  // order.
  EXPECT_EQ(f.s.documents[1]->title, "Untitled-1");
  EXPECT_EQ(f.s.documents[2]->title, "Untitled-2");
}

TEST(FileCommands, RevertReloadsTheSavedFile) {
  Fixture f;
  ok(f.s, "file.new");
  // Revert states why it is unavailable: first a document that was never saved, then one with no
  // unsaved changes.
  EXPECT_EQ(err(f.s, "file.revert"), "command `file.revert` is not available right now: the document has never been saved");
  ok(f.s, "document.save", {{"path", f.dir / "r.figuresmith"}});
  EXPECT_EQ(err(f.s, "file.revert"), "command `file.revert` is not available right now: the document has no unsaved changes");
  const std::string saved = f.json();
  test::rect(f.s);
  test::rect(f.s, 5, 5);
  // A confirmed revert reloads the saved file and returns its path. It also discards undo history
  // and selection.
  EXPECT_EQ(ok(f.s, "file.revert", {{"confirmed", true}})["path"], f.dir / "r.figuresmith");
  EXPECT_EQ(f.json(), saved);
  Json info = f.inspect();
  EXPECT_FALSE(info["dirty"]);
  EXPECT_EQ(info["history"]["undo"], Json::array());
  EXPECT_EQ(info["selection"], Json::array());

  // A file that can't be read leaves the document as it was.
  test::rect(f.s);
  const std::string edited = f.json();
  // Writes truncated JSON of 35 characters, so the parser reports the end of input at column 36.
  // The failed revert must leave content, dirty flag and the single undo step untouched.
  f.dir.write("r.figuresmith", "{\"format\":\"figuresmith\",\"version\":4");
  EXPECT_EQ(err(f.s, "file.revert"), "syntax error while parsing object - unexpected end of input; expected '}' at line 1 column 36");
  EXPECT_EQ(f.json(), edited);
  EXPECT_TRUE(f.inspect()["dirty"]);
  EXPECT_EQ(f.inspect()["history"]["undo"].size(), 1u);
}

TEST(FileCommands, AFailedSaveLeavesTheFileAndTheDocumentAsTheyWere) {
  Fixture f;
  ok(f.s, "file.new");
  const std::string path = f.dir / "keep.figuresmith";
  ok(f.s, "document.save", {{"path", path}, {"compress", false}});
  const std::string before = f.dir.read("keep.figuresmith");
  for (int i = 0; i < 50; ++i) test::rect(f.s, i, i);
  const std::string doc_before = f.json();

  // simulate_full_disk_after makes writes fail after the given number of bytes. The cuts cover
  // nothing written, one byte, half the old size, and 1000 bytes past it. The last cut still fails
  // only because the 50 rectangles make the new file longer than that.
  for (std::size_t cut : {std::size_t{0}, std::size_t{1}, before.size() / 2, before.size() + 1000}) {
    SCOPED_TRACE(cut);
    format::simulate_full_disk_after(cut);
    const std::string e = err(f.s, "document.save", {{"compress", false}});
    // Reset before anything else writes, so the checks below and later saves are not limited.
    format::simulate_full_disk_after(std::nullopt);
    EXPECT_EQ(e, path + ": can't write the file: " + std::make_error_code(std::errc::no_space_on_device).message());
    EXPECT_EQ(f.dir.read("keep.figuresmith"), before);
    // A failed save must remove its temporary file and keep the old one byte for byte.
    EXPECT_EQ(f.dir.names(), std::vector<std::string>{"keep.figuresmith"});  // no temporary file left
    EXPECT_TRUE(f.inspect()["dirty"]);
    EXPECT_EQ(f.json(), doc_before);
  }
  // A folder that does not exist fails the write. The prefix check ignores the system's error
  // text, and the document keeps its old path.
  EXPECT_EQ(err(f.s, "file.saveAs", {{"path", f.dir / "missing/sub/x.figuresmith"}}).rfind(f.dir / "missing/sub/x.figuresmith: can't write the file: ", 0), 0u);
  EXPECT_EQ(f.inspect()["path"], path);
  // Once the simulation is off, a plain save succeeds and changes the file, proving the earlier
  // failures left nothing behind.
  ok(f.s, "document.save");
  EXPECT_NE(f.dir.read("keep.figuresmith"), before);
}

TEST(FileCommands, RefusalsAndFormatsNotBuiltYet) {
  Fixture f;
  test::TempDir outside;
  outside.write("x.figuresmith", "{}");
  // These files are detected by extension, except noext, which has none and is recognized as PDF
  // by its leading "%PDF-" signature.
  f.dir.write("pic.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
  f.dir.write("plan.dwg", "AC1032");
  f.dir.write("data.xyz", "???");
  f.dir.write("noext", "%PDF-1.7\n");
  // Names version 9, above the newest readable version of 4.
  f.dir.write("bad.figuresmith", "{\"format\":\"figuresmith\",\"version\":9}");
  ok(f.s, "file.new");
  // This session never runs file.new, so it has no document open.
  Session closed;
  const std::string root = f.dir.base.string();
  const std::pair<Json, std::string> opens[] = {
      {{{"path", outside / "x.figuresmith"}},
       "automation path rejected: outside the read root " + root + ": " + outside / "x.figuresmith"},
      {{{"path", ""}}, "automation path rejected: path is empty"},
      {{{"path", f.dir / "pic.svg"}}, "opening SVG files is not built yet"},
      {{{"path", f.dir / "plan.dwg"}},
       "DWG is not available (no openly licensed writer exists): export DXF instead, which CAD apps open"},
      {{{"path", f.dir / "data.xyz"}}, "unknown extension `.xyz`: pass `format` (see document.formats)"},
      {{{"path", f.dir / "noext"}}, "opening PDF files is not built yet"},
      {{{"path", f.dir / "bad.figuresmith"}}, "file version 9 is newer than this Pellix Vector supports (4)"},
      {{{"path", f.dir / "pic.svg"}, {"format", "figma"}}, "unknown format `figma` (see document.formats)"},
      {{{"name", "a.figuresmith"}, {"dataBase64", "abc"}},
       "invalid parameters for `document.open`: `dataBase64` is not valid Base64: its length 3 is not a multiple of 4"},
      {{{"dataBase64", "e30="}}, "invalid parameters for `document.open`: `dataBase64` needs `name`, the file's name"},
      {{{"path", f.dir / "pic.svg"}, {"name", "a"}, {"dataBase64", "e30="}},
       "invalid parameters for `document.open`: give `path`, or `name` with `dataBase64`, not both"},
      {Json::object(), "invalid parameters for `document.open`: give `path`, or `name` with `dataBase64`"},
  };
  // Every refusal must leave the fixture with its single document, so no failed open adds a tab.
  for (const auto& [params, message] : opens) {
    EXPECT_EQ(err(f.s, "document.open", params), message) << params.dump();
    EXPECT_EQ(f.s.documents.size(), 1u);  // nothing opened
  }
  // No read or write root is granted, so access is refused before the format is looked at. Opening
  // pic.svg reports missing authority rather than the unbuilt SVG reader.
  Session no_roots;
  ok(no_roots, "file.new");
  EXPECT_EQ(err(no_roots, "document.save", {{"path", f.dir / "x.figuresmith"}}),
            "automation filesystem access is not granted: write authority is absent: " + f.dir / "x.figuresmith");
  EXPECT_EQ(err(no_roots, "document.open", {{"path", f.dir / "pic.svg"}}),
            "automation filesystem access is not granted: read authority is absent: " + f.dir / "pic.svg");
  const std::pair<Json, std::string> saves[] = {
      {{{"path", outside / "y.figuresmith"}},
       "automation path rejected: outside the write root " + root + ": " + outside / "y.figuresmith"},
      {{{"path", f.dir / "y.svg"}}, "saving SVG files is not built yet"},
      {{{"format", "pdf"}}, "saving PDF files is not built yet"},
      {{{"version", 2}}, "version 2 files can't be compressed: only version 3 and later open compressed files"},
      {{{"version", 7}}, "can't save version 7: Pellix Vector writes versions 1 to 4"},
      {{{"version", "4"}}, "invalid parameters for `document.save`: `version` must be a whole number"},
      {{{"options", {{"quality", 3}}}}, "invalid parameters for `document.save`: `options` has no `quality` for Pellix Vector files"},
      {{{"preview", true}}, "a preview picture needs the renderer, which is not built yet: save with `preview` off"},
      {{{"options", {{"pdfCompatible", true}}}},
       "a PDF-compatible file needs the PDF writer, which is not built yet: save with `pdfCompatible` off"},
  };
  for (const auto& [params, message] : saves) EXPECT_EQ(err(f.s, "document.save", params), message) << params.dump();
  EXPECT_EQ(err(f.s, "file.saveAsTemplate", {{"format", "ait"}}), "saving PDF-compatible .ait template files is not built yet");
  EXPECT_EQ(err(closed, "document.save"), "command `document.save` is not available right now: no document open");
}

TEST(FileCommands, OlderVersionsOpenConverted) {
  Fixture f;
  ok(f.s, "file.new");
  test::rect(f.s);
  // Version 1 must also be saved uncompressed, since compressed files need version 3 or later.
  ok(f.s, "file.saveCopy", {{"path", f.dir / "old.pictorium"}, {"version", 1}, {"compress", false}});
  ok(f.s, "document.open", {{"path", f.dir / "old.pictorium"}});
  Json info = f.inspect();
  EXPECT_EQ(info["title"], "old");
  EXPECT_EQ(info["format"], "pictorium");
  // Saving needs a new path, so the file of the older version is not overwritten.
  Json out = ok(f.s, "document.save");
  EXPECT_EQ(out["name"], "old.figuresmith");
  EXPECT_EQ(out["folder"], f.dir.base.string());
  EXPECT_EQ(Json::parse(f.dir.read("old.pictorium"))["version"], 1);
  // Saving to a new path moves the document to the current format.
  ok(f.s, "document.save", {{"path", f.dir / "old.figuresmith"}});
  EXPECT_EQ(f.inspect()["format"], "figuresmith");
}
