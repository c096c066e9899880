// Writes the fuzzer's seeds into the folder given: one document in every version and form.
#include <cstdio>
#include <fstream>
#include <string>

#include "doc/wire.h"
#include "format/base64.h"
#include "format/native.h"

using namespace pellix;

namespace {

// The seed document holds a layer, a clipping group, a path with a smooth anchor and a live line
// shape, a compound path with an empty path, an envelope, per-artboard ruler origins, and unknown
// and metadata members.
const char* kDocument = R"({"version":1,"title":"Seed","units":"Millimeters","ruler_origin":[10.5,-3.0],
 "rulers":"artboard","artboard_ruler_origins":{"1":[1.0,2.0]},"color_mode":"Cmyk",
 "artboards":[{"id":1,"name":"A","x":0.0,"y":0.0,"width":100.0,"height":50.0}],
 "layers":[{"id":1,"name":"L","kind":{"type":"layer","color":{"Preset":2},"template":false,"printable":true,"children":[
   {"id":2,"kind":{"type":"group","children":[
     {"id":3,"opacity":0.5,"kind":{"type":"path","path":{"subpaths":[{"anchors":[{"p":[0.0,0.0]},
        {"p":[10.0,0.0],"in":[5.0,-5.0],"out":[15.0,5.0],"kind":"Smooth"}],"closed":true}]},
      "live":{"shape":"line","a":[0.0,0.0],"b":[10.0,0.0]}}},
     {"id":4,"kind":{"type":"compound","children":[{"id":5,"kind":{"type":"path","path":{"subpaths":[]}}}]}}],
    "clip":true}},
   {"id":7,"kind":{"type":"envelope","content":[],"kind":{"warp":{"style":"arc"}}}}]}}],
 "next_id":9,"unknown":{"future":[1,2]},"metadata":{"author":"A"}})";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: native_seeds FOLDER\n");
    return 2;
  }
  Json j = Json::parse(kDocument);
  // Two images are added after parsing, their bytes base64-encoded as the images member holds
  // them; the second is marked as a proxy.
  j["images"] = {{"png", {{"mime", "image/png"}, {"data", format::base64::encode(std::string("\x89PNG\r\n\x1A\n0123", 12))}}},
                 {"raw", {{"mime", "image/bmp"}, {"data", format::base64::encode("BMBMBMBMBMBMBMBM")}, {"proxy", true}}}};
  auto d = doc::document_from_json(j);
  if (!d) {
    std::fprintf(stderr, "seed document: %s\n", d.error().message.c_str());
    return 1;
  }
  int n = 0;
  // Versions 1 and 2 are written plain only, versions 3 and 4 plain and compressed, so six files
  // result, named seed-1 to seed-6 because n is incremented before use.
  for (int version = 1; version <= 4; ++version)
    for (bool compress : {false, true}) {
      if (compress && version < 3) continue;
      format::EncodeOptions o;
      o.version = version;
      o.compress = compress;
      // An encoding refusal stops the program with status 1; files already written stay in the
      // folder.
      auto file = format::encode(**d, o);
      if (!file) {
        std::fprintf(stderr, "seed: %s\n", file.error().message.c_str());
        return 1;
      }
      // The stream is a temporary, so each file is closed at the end of this statement, before the
      // next encode.
      std::ofstream(std::string(argv[1]) + "/seed-" + std::to_string(++n), std::ios::binary) << file->bytes;
    }
  return 0;
}
