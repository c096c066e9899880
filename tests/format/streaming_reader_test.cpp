// The native reader makes the node tree while it parses: it must read every file exactly as the
// reader of a whole JSON tree does, the same document or the same first fault, whatever order or
// repetition of keys the file uses and wherever in the text the fault stands.
#include <gtest/gtest.h>

#include "doc/wire.h"
#include "format/legacy.h"
#include "format/native.h"
#include "format_test_util.h"

using namespace pellix;
using namespace pellix::format;

namespace {

std::string file(const std::string& document) {
  return R"({"format":"figuresmith","version":4,"document":)" + document + "}";
}

std::string rect(int id, const std::string& extra = "") {
  return R"({"id":)" + std::to_string(id) + extra +
         R"(,"appearance":{"items":[{"kind":"fill","paint":{"type":"solid","color":{"model":"rgb","r":1.0,"g":0.5,"b":0.0}}}]},)"
         R"("kind":{"type":"path","path":{"subpaths":[{"anchors":[{"p":[0.0,0.0]},{"p":[8.0,0.0]},{"p":[8.0,5.0]}],"closed":true}]}}})";
}

std::string layer(int id, const std::string& children, const std::string& extra = "") {
  return R"({"id":)" + std::to_string(id) + extra + R"(,"kind":{"type":"layer","children":[)" + children + "]}}";
}

std::string group(int id, const std::string& children) {
  return R"({"id":)" + std::to_string(id) + R"(,"kind":{"type":"group","children":[)" + children + "]}}";
}

std::string document_text(const std::string& layers, int next_id = 100, const std::string& extra = "") {
  return R"({"title":"T",)" + extra + R"("layers":[)" + layers + R"(],"next_id":)" + std::to_string(next_id) + "}";
}

// What the tree reader makes of the same text: the document's wire form or its message.
std::string by_tree(const std::string& text) {
  Json top = Json::parse(text);
  Json document = top["document"];
  from_version(document);
  auto d = doc::document_from_json(std::move(document));
  return d ? test::wire(**d) : d.error().message;
}

std::string by_stream(const std::string& text) {
  auto r = decode(text);
  return r ? test::wire(*r->doc) : r.error().message;
}

std::string nested_groups(int levels) {
  std::string s = rect(1000);
  for (int i = 0; i < levels; ++i) s = group(2000 + i, s);
  return s;
}

}  // namespace

TEST(StreamingReader, ReadsWhatTheTreeReaderReads) {
  const std::string r2 = rect(2), r3 = rect(3), r4 = rect(4);
  const std::string cases[] = {
      // Documents that open.
      document_text(layer(1, r2 + "," + group(5, r3 + "," + r4))),
      document_text(layer(1, r2) + "," + layer(6, "")),
      test::wire(*test::document(test::rich_document())),
      document_text(layer(1, nested_groups(255))),
      // The child list before the type: read with its node.
      document_text(layer(1, R"({"id":5,"kind":{"children":[)" + r2 + R"(],"type":"group"}})")),
      // Repeated keys: the first place, the last value.
      document_text(layer(1, R"({"id":5,"kind":{"type":"group","children":[)" + r2 + R"(],"children":[)" + r3 + "]}}")),
      document_text(layer(1, R"({"id":5,"kind":{"type":"group","children":[)" + r2 + R"(],"children":null}})")),
      document_text(layer(1, R"({"id":5,"kind":{"type":"group","children":[)" + r2 + R"(]},"kind":{"type":"group"}})")),
      document_text(layer(1, R"({"id":5,"kind":{"type":"path"},"kind":{"type":"group","children":[)" + r2 + "]}}")),
      R"({"title":"A","layers":[)" + layer(1, r2) + R"(],"layers":[)" + layer(1, r3) + R"(],"next_id":10})",
      // A repeated type that moves or drops the child list.
      document_text(layer(1, R"({"id":5,"kind":{"type":"group","children":[)" + r2 + R"(],"type":"path"}})")),
      document_text(layer(1, R"({"id":5,"kind":{"type":"group","children":[)" + r2 + R"(],"type":"image","key":"k"}})")),
      document_text(layer(1, R"({"id":5,"kind":{"type":"envelope","children":[)" + r2 + R"(],"content":[)" + r3 + "]}}")),
      // Older shapes: kinds tagged from outside, points as objects, explicit handles.
      document_text(layer(1, R"({"id":5,"kind":{"group":{"children":[{"id":2,"kind":{"path":{"path":{"subpaths":[{"anchors":[)"
                   R"({"p":{"x":1,"y":2},"in":{"x":1,"y":2},"out":{"x":3,"y":4}}],"closed":false}]}}}}]}}})"),
          0, R"("ruler_origin":{"x":5,"y":6},)"),
      document_text(R"({"id":1,"kind":{"layer":{"children":[)" + r2 + R"(,{"id":5,"kind":{"envelope":{"content":[)" + r3 +
                    "]}}}]}}}"),
      // Outside tags the rule leaves as they are: the list is a plain field of the kind.
      document_text(layer(1, R"({"id":5,"kind":{"group":{"children":[)" + r2 + R"(]},"x":1}})")),
      document_text(layer(1, R"({"id":5,"kind":{"group":{"children":[)" + r2 + R"(],"type":"path"}}})")),
      document_text(layer(1, R"({"id":5,"kind":{"group":{"children":[)" + r2 + R"(]},"type":"image"}})")),
      document_text(layer(1, R"({"id":5,"kind":{"blend":{"children":[)" + r2 + R"(]},"type":"blend"}})")),
      document_text(layer(1, R"({"id":5,"kind":{"group":{"children":[)" + rect(2, R"(,"name":5)") + R"(]},"x":1}})")),
      document_text(layer(1, R"({"id":5,"kind":{"group":{"children":[)" + rect(2, R"(,"name":5)") + "]}}}")),
      // Faults, each the first the tree reader meets, wherever the text puts it.
      document_text(layer(1, r2 + "," + rect(2))),
      document_text(layer(1, rect(2, R"(,"opacity":7)"))),
      document_text(layer(1, R"({"id":5,"kind":{"type":"group","children":[)" + rect(2, R"(,"blend":"nope")") + R"(]},"opacity":7})")),
      document_text(layer(1, R"({"id":5,"kind":{"type":"group","children":[)" + rect(2, R"(,"blend":"nope")") + R"(],"clip":3}})")),
      document_text(layer(1, R"({"id":5,"kind":{"type":"group","clip":3,"children":[)" + rect(2, R"(,"blend":"nope")") + "]}}")),
      document_text(layer(1, r2 + "," + rect(3, R"(,"name":5)") + "," + rect(4, R"(,"name":6)"))),
      document_text(layer(1, group(5, layer(6, "")))),
      document_text(layer(1, r2) + "," + r3),
      document_text(r3 + "," + layer(1, rect(2, R"(,"name":5)"))),
      document_text(layer(1, R"(7,{"id":2})")),
      document_text(layer(1, R"([[1]],{"id":2})")),
      document_text(layer(1, R"({"id":5,"kind":[1,2]})")),
      document_text(layer(1, R"({"id":5,"kind":{"type":"group","children":{"a":1}}})")),
      document_text(layer(1, R"({"id":5,"kind":{"type":"compound","children":[)" + group(6, "") + "]}}")),
      document_text(layer(1, nested_groups(256))),
      document_text(layer(1, nested_groups(300))),
      R"({"title":7,"layers":[)" + layer(1, rect(2, R"(,"name":5)")) + "]}",
      R"({"layers":[)" + layer(1, rect(2, R"(,"name":5)")) + R"(],"raster_effects_ppi":-1})",
      R"({"layers":{"a":[)" + layer(1, r2) + "]}}",
      R"({"layers":[]})",
      R"({"layers":[)" + layer(1, r2) + R"(],"next_id":2})",
      R"({"layers":[)" + layer(1, r2) + R"(],"layers":7})",
      "[" + layer(1, r2) + "]",
  };
  for (const std::string& d : cases) {
    const std::string text = file(d);
    EXPECT_EQ(by_stream(text), by_tree(text)) << d.substr(0, 300);
  }
}

TEST(StreamingReader, TheFileLevelOrderOfFaultsIsKept) {
  const std::string bad_node = layer(1, rect(2, R"(,"name":5)"));
  const std::pair<std::string, std::string> cases[] = {
      // A fault in the text wins over one in the document before it.
      {file(R"({"layers":[)" + bad_node + R"(],"next_id":5} x)"),
       "syntax error while parsing object - invalid literal; last read: '5} x'; expected '}' at line 1 column 372"},
      {file(R"({"layers":[)" + bad_node + R"(],"next_id":5,"x":1E400})"), "number overflow parsing '1E400'"},
      // The header, wherever it stands, and the images, stored after the layers, come first.
      {R"({"document":{"layers":[)" + bad_node + R"(]},"format":"figuresmith","version":9})",
       "file version 9 is newer than this Pellix Vector supports (4)"},
      {R"({"document":{"layers":[)" + bad_node + R"(]}})", "not a Pellix Vector file: it has no `format`"},
      {file(R"({"layers":[)" + bad_node + R"(],"images":{"a":{"mime":"image/png","data":"Zm9=="}}})"),
       "invalid image data for `a`"},
      {file(R"({"layers":[)" + bad_node + "]}"), "invalid node: `name` must be text"},
      // The last `document` is the one read.
      {R"({"format":"figuresmith","version":4,"document":{"layers":[)" + bad_node + R"(]},"document":[1]})",
       "invalid document: the document must be an object"},
      {R"({"format":"figuresmith","version":4,"document":5,"document":{"layers":[)" + bad_node + "]}}",
       "invalid node: `name` must be text"},
  };
  for (const auto& [bytes, message] : cases) {
    auto r = decode(bytes);
    ASSERT_FALSE(r.ok()) << bytes;
    EXPECT_EQ(r.error().message.substr(0, message.size()), message) << bytes;
  }
}

TEST(StreamingReader, CompressedFilesReadTheSameAndHostileTreesAreRefused) {
  // A document large enough to be streamed in many pieces, compressed and plain.
  std::string children;
  for (int i = 2; i < 3000; ++i) children += (i > 2 ? "," : "") + rect(i);
  const std::string text = file(document_text(layer(1, children), 5000));
  auto plain = decode(text);
  auto packed = decode(test::gzip(text));
  ASSERT_TRUE(plain.ok() && packed.ok());
  EXPECT_EQ(test::wire(*plain->doc), by_tree(text));
  EXPECT_EQ(test::wire(*packed->doc), test::wire(*plain->doc));
  // Objects painted alike share one appearance record, as in a document read from a tree.
  const auto& kids = plain->doc->layers[0]->children;
  EXPECT_EQ(kids[0]->appearance.get(), kids[kids.size() - 1]->appearance.get());

  // Nesting: the deepest tree the writer makes opens; deeper JSON is refused before it is read,
  // lists of lists included, with the same message wherever they stand.
  const std::pair<std::string, std::string> deep[] = {
      {file(document_text(layer(1, R"({"id":5,"kind":{"type":"group","children":[)" + std::string(995, '[') +
                             std::string(995, ']') + "]}}"))),
       "the JSON is nested more than 1000 levels deep"},
      {file(document_text(layer(1, R"({"id":5,"x":)" + std::string(900, '[') + std::string(900, ']') +
                             R"(,"kind":{"type":"group"}})"))),
       "(no error)"},
      {file(document_text(layer(1, nested_groups(320)))), "invalid node: objects are nested more than 256 deep"},
  };
  for (const auto& [bytes, message] : deep) {
    for (const std::string& form : {bytes, test::gzip(bytes)}) {
      auto r = decode(form);
      const std::string got = r.ok() ? "(no error)" : r.error().message;
      EXPECT_EQ(got.substr(0, message.size()), message);
    }
  }
}

TEST(StreamingReader, AMarkerAcrossUnpackedPiecesEndsTheTextExactly) {
  // The text is unpacked in 64 KiB pieces: the marker is put across the boundary at every split.
  const std::string images = R"(,"images":{"a":{"mime":"x/y","blob":[0,4]}}})";
  for (std::size_t before = 0; before <= test::kMarker.size() + 1; ++before) {
    const std::string head = R"({"format":"figuresmith","version":4,"document":{"title":")";
    const std::string tail = R"(","layers":[)" + layer(1, "") + R"(],"next_id":2)" + images + "}";
    const std::size_t pad = 65536 - before - head.size() - tail.size();
    const std::string text = head + std::string(pad, 't') + tail;
    ASSERT_EQ(text.size() + before, 65536u);
    auto r = decode(test::gzip(text + test::kMarker + "abcd"));
    ASSERT_TRUE(r.ok()) << before << ": " << r.error().message;
    EXPECT_EQ(r->doc->images.to_json().dump(), R"({"a":{"mime":"x/y","data":"YWJjZA=="}})") << before;
    // Without the marker's last byte the NULs are text, refused where they stand.
    auto cut = decode(test::gzip(text + std::string(test::kMarker.substr(0, 9)) + "abcd"));
    ASSERT_FALSE(cut.ok());
    EXPECT_EQ(cut.error().message, "a NUL byte can't be in JSON text at line 2 column 1") << before;
  }
}
