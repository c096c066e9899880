#include "format/native.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>

#include "doc/wire.h"
#include "format/base64.h"
#include "format/gzip.h"
#include "format/legacy.h"
#include "format/native_reader.h"

namespace pellix::format {
namespace {

// 0A 00 "FSBLOBS" 00: the start of the blob section. The NUL bytes can't occur in JSON text.
constexpr std::string_view kMarker("\n\0FSBLOBS\0", 10);
constexpr std::size_t kBase64Piece = 4 * 16384;

std::string mb(std::uint64_t bytes) { return std::to_string((bytes + kMiB - 1) / kMiB); }

Error too_large_to_save(const std::string& what) {
  return fail("the document is too large to save compressed (" + what + "): save it with Use Compression off");
}

Error unpacks_too_large(const Limits& l) {
  return fail("the compressed file unpacks to more than Pellix Vector reads (" + mb(l.document) + " MB of document, " +
              mb(l.image_read) + " MB per image)");
}

Error images_too_large(const Limits& l) {
  return fail("the compressed file unpacks to more than Pellix Vector reads (" + mb(l.images) + " MB of images in all)");
}

Error invalid_image(const std::string& key) { return fail("invalid image data for `" + key + "`"); }

Error bad_images_map() { return fail("invalid document: `images` must be a map from keys to images"); }

// Images whose bytes deflate can't shrink further are stored at level 0.
bool already_compressed(const std::string& mime, std::string_view head) {
  static const char* const kMimes[] = {"image/png",  "image/jpeg", "image/jpg",  "image/pjpeg",      "image/gif",
                                       "image/webp", "image/avif", "image/heic", "image/heif",       "image/jp2",
                                       "image/jxl",  "application/zip", "application/gzip"};
  for (const char* m : kMimes)
    if (mime == m) return true;
  auto starts = [&](std::string_view magic) { return head.substr(0, magic.size()) == magic; };
  return starts("\x89PNG\r\n\x1A\n") || starts("\xFF\xD8\xFF") || starts("GIF87a") || starts("GIF89a") ||
         (starts("RIFF") && head.size() >= 12 && head.substr(8, 4) == "WEBP") || starts("\x1F\x8B") ||
         starts(std::string_view("PK\x03\x04", 4));
}

// A copy of an image record with one key replaced by another at the same place.
Json rekeyed(const Json& rec, const char* from, const char* to, Json value) {
  Json out = Json::object();
  for (auto it = rec.begin(); it != rec.end(); ++it) {
    if (it.key() == from) out[to] = std::move(value);
    else out[it.key()] = it.value();
  }
  return out;
}

// --- Writing --------------------------------------------------------------------------------

struct StoredImage {
  std::string data;  // Base64, already checked
  std::string mime;
};

Result<Encoded> encode_checked(const doc::Document& d, const EncodeOptions& o) {
  Json document = doc::document_to_json(d);
  std::vector<StoredImage> stored;
  if (auto it = document.find("images"); it != document.end()) {
    if (!it->is_object()) return bad_images_map();
    std::uint64_t offset = 0;
    for (auto img = it->begin(); img != it->end(); ++img) {
      Json& rec = img.value();
      auto data = rec.is_object() ? rec.find("data") : rec.end();
      if (!rec.is_object() || !rec.contains("mime") || !rec["mime"].is_string() || data == rec.end() ||
          !data->is_string())
        return invalid_image(img.key());
      auto size = base64::decoded_size(data->get_ref<const std::string&>());
      if (!size) return invalid_image(img.key());
      if (!o.compress) continue;
      if (*size > o.limits.image_write)
        return too_large_to_save("an image of " + mb(*size) + " MB, at most " + mb(o.limits.image_write) + " MB");
      if (offset + *size > o.limits.images)
        return too_large_to_save(mb(offset + *size) + " MB of images, at most " + mb(o.limits.images) + " MB");
      stored.push_back({std::move(data->get_ref<std::string&>()), rec["mime"].get<std::string>()});
      rec = rekeyed(rec, "data", "blob", Json::array({offset, *size}));
      offset += *size;
    }
  }
  const int version = static_cast<int>(o.version);
  to_version(document, version);

  Json top = Json::object();
  top["format"] = version >= 3 ? "figuresmith" : "pictorium";
  top["version"] = version;
  top["generator"] = "Pellix Vector " PELLIX_VERSION;
  // `profiles`: the document can't yet be tagged with profiles loaded from files (only the
  // built-in working profiles exist), so `embedProfiles` finds nothing to embed.
  // `includeLinked`: images are only embedded so far; there are no linked pixels to keep.
  top["document"] = std::move(document);
  std::string text;
  try {
    text = o.compress ? top.dump() : top.dump(2);
  } catch (const Json::exception& e) {
    return fail("can't encode the document: " + json_error_text(e.what()));
  }
  if (!o.compress) return Encoded{std::move(text), {}};
  if (text.size() > o.limits.document)
    return too_large_to_save(mb(text.size()) + " MB of document, at most " + mb(o.limits.document) + " MB");

  Encoded out;
  GzipWriter gz(out.bytes, 6);
  if (auto st = gz.write(text); !st) return st.error();
  std::string().swap(text);
  if (!stored.empty()) {
    if (auto st = gz.write(kMarker); !st) return st.error();
    std::string piece;
    for (const StoredImage& img : stored) {
      piece.clear();
      base64::decode_checked(std::string_view(img.data).substr(0, 16), piece);
      if (auto st = gz.flush_at_level(already_compressed(img.mime, piece) ? 0 : 6); !st) return st.error();
      for (std::size_t i = 0; i < img.data.size(); i += kBase64Piece) {
        piece.clear();
        base64::decode_checked(std::string_view(img.data).substr(i, kBase64Piece), piece);
        if (auto st = gz.write(piece); !st) return st.error();
      }
    }
  }
  if (auto st = gz.finish(); !st) return st.error();
  return out;
}

// --- Reading --------------------------------------------------------------------------------

// Finds the marker in content handed over piece by piece, only where it directly follows a byte
// that can end the JSON text.
class MarkerScan {
 public:
  // How many of the bytes fed last may be the start of a marker not yet complete.
  std::size_t partial() const { return matched_; }

  // The content offset where the marker begins, once it is complete.
  std::optional<std::uint64_t> feed(std::string_view c) {
    for (std::size_t i = 0; i < c.size();) {
      if (matched_ == 0) {
        auto* nl = static_cast<const char*>(std::memchr(c.data() + i, '\n', c.size() - i));
        if (!nl) break;
        const std::size_t j = static_cast<std::size_t>(nl - c.data());
        const char before = j == 0 ? prev_ : c[j - 1];
        i = j + 1;
        if (before == '"' || before == '}' || before == ']') {
          matched_ = 1;
          start_ = base_ + j;
        }
        continue;
      }
      if (c[i] != kMarker[matched_]) {
        matched_ = 0;
        continue;
      }
      ++i;
      if (++matched_ == kMarker.size()) return start_;
    }
    if (!c.empty()) prev_ = c.back();
    base_ += c.size();
    return std::nullopt;
  }

 private:
  std::size_t matched_ = 0;
  std::uint64_t start_ = 0, base_ = 0;
  char prev_ = 0;
};

// The document text of a gzip file, handed over as it is unpacked: up to the marker, or to the
// stream's end. The bytes that may begin a marker are held back until that is decided, so that
// none of the marker reaches the text. After the text, `rest` holds the content read past it (the
// marker and the start of the blob section) and the reader goes on with the section.
class GzipText : public TextPieces {
 public:
  GzipText(std::string_view gz, const Limits& limits) : gz_(gz), limits_(limits) { restart(); }

  void restart() override {
    r_.emplace(gz_);
    scan_ = MarkerScan();
    held_.clear();
    piece_.clear();
    rest_.clear();
    total_ = 0;
    done_ = marker_ = false;
  }

  std::string_view next() override {
    while (!done_) {
      auto chunk = r_->next();
      if (!chunk) return stop(chunk.error());
      if (chunk->empty()) {
        done_ = true;
        // No marker: what was held back is text after all.
        piece_.swap(held_);
        held_.clear();
        return hand_over();
      }
      const std::uint64_t content_base = total_ + held_.size();
      piece_.assign(held_);
      piece_.append(chunk->data(), chunk->size());
      held_.clear();
      if (auto at = scan_.feed(*chunk)) {
        if (*at > limits_.document) return stop(unpacks_too_large(limits_));
        done_ = marker_ = true;
        const std::size_t keep = static_cast<std::size_t>(*at - total_);
        rest_.assign(piece_, keep);
        piece_.resize(keep);
        return hand_over();
      }
      // A marker that began within the limit would have been complete by now.
      if (content_base + chunk->size() > limits_.document + kMarker.size()) return stop(unpacks_too_large(limits_));
      const std::size_t hold = std::min(scan_.partial(), piece_.size());
      held_.assign(piece_, piece_.size() - hold);
      piece_.resize(piece_.size() - hold);
      if (!piece_.empty()) return hand_over();
    }
    return {};
  }

  // The failure that ended the text early, which comes before anything found in it.
  const std::optional<Error>& error() const { return error_; }
  bool marker() const { return marker_; }
  const std::string& rest() const { return rest_; }
  GzipReader& reader() { return *r_; }

 private:
  std::string_view hand_over() {
    total_ += piece_.size();
    if (total_ > limits_.document) return stop(unpacks_too_large(limits_));
    return piece_;
  }
  std::string_view stop(Error e) {
    if (!error_) error_ = std::move(e);
    done_ = true;
    return {};
  }

  std::string_view gz_;
  const Limits& limits_;
  std::optional<GzipReader> r_;
  MarkerScan scan_;
  std::string held_, piece_, rest_;
  std::uint64_t total_ = 0;
  bool done_ = false, marker_ = false;
  std::optional<Error> error_;
};

Result<Header> check_header(const Json* format, const Json* version, bool compressed) {
  if (!format || !format->is_string()) return fail("not a Pellix Vector file: it has no `format`");
  const std::string& f = format->get_ref<const std::string&>();
  if (f != "figuresmith" && f != "pictorium") return fail("not a Pellix Vector file: its format is " + format->dump());
  // Positive integers are read as unsigned; anything else is no version.
  if (!version || !version->is_number_unsigned() || version->get<std::uint64_t>() == 0)
    return fail("not a Pellix Vector file: it has no valid `version`");
  const std::uint64_t v = version->get<std::uint64_t>();
  if (v > kCurrentVersion)
    return fail("file version " + std::to_string(v) + " is newer than this Pellix Vector supports (" +
                std::to_string(kCurrentVersion) + ")");
  if (compressed && v < 3)
    return fail("version " + std::to_string(v) + " files can't be compressed: only version 3 and later open compressed files");
  return Header{f, static_cast<std::int64_t>(v)};
}

struct BlobRef {
  std::string key;
  Json* record;
  std::uint64_t offset, length;
  std::string bytes;
};

// Checks every image record; those stored apart are returned to be filled from the section.
Result<std::vector<BlobRef>> check_images(Json& document, bool compressed, const Limits& limits) {
  std::vector<BlobRef> refs;
  auto it = document.find("images");
  if (it == document.end() || it->is_null() || (it->is_array() && it->empty())) return refs;
  if (!it->is_object()) return bad_images_map();
  std::uint64_t total = 0;
  for (auto img = it->begin(); img != it->end(); ++img) {
    Json& rec = img.value();
    if (!rec.is_object() || !rec.contains("mime") || !rec["mime"].is_string() ||
        rec.contains("data") == rec.contains("blob"))
      return invalid_image(img.key());
    if (auto data = rec.find("data"); data != rec.end()) {
      if (!data->is_string() || !base64::decoded_size(data->get_ref<const std::string&>())) return invalid_image(img.key());
      continue;
    }
    const Json& pair = rec["blob"];
    if (!compressed || !pair.is_array() || pair.size() != 2 || !pair[0].is_number_unsigned() ||
        !pair[1].is_number_unsigned())
      return invalid_image(img.key());
    const std::uint64_t offset = pair[0].get<std::uint64_t>(), length = pair[1].get<std::uint64_t>();
    if (length > limits.image_read) return unpacks_too_large(limits);
    total += length;
    if (total > limits.images || offset > limits.images || offset + length > limits.images)
      return images_too_large(limits);
    refs.push_back({img.key(), &rec, offset, length, {}});
  }
  return refs;
}

// Streams the blob section into the images that refer to it.
class SectionReader {
 public:
  explicit SectionReader(std::vector<BlobRef>& refs) : refs_(refs) {
    for (std::size_t i = 0; i < refs.size(); ++i) order_.push_back(i);
    std::sort(order_.begin(), order_.end(), [&](auto a, auto b) { return refs[a].offset < refs[b].offset; });
    for (const BlobRef& r : refs) end_ = std::max(end_, r.offset + r.length);
  }

  Status feed(std::string_view c) {
    if (c.empty()) return ok();
    const std::uint64_t end = pos_ + c.size();
    if (end > end_) return fail("the compressed file is damaged: there is data after its last image");
    while (next_ < order_.size() && refs_[order_[next_]].offset < end) active_.push_back(&refs_[order_[next_++]]);
    for (BlobRef* r : active_) {
      const std::uint64_t from = std::max(pos_, r->offset), to = std::min(end, r->offset + r->length);
      if (from < to) r->bytes.append(c.data() + (from - pos_), to - from);
    }
    active_.erase(std::remove_if(active_.begin(), active_.end(), [&](BlobRef* r) { return r->offset + r->length <= end; }),
                  active_.end());
    pos_ = end;
    return ok();
  }

  // After the section's end: every image must lie within it.
  Status finish() const {
    for (const BlobRef& r : refs_)
      if (r.offset + r.length > pos_) return invalid_image(r.key);
    return ok();
  }

 private:
  std::vector<BlobRef>& refs_;
  std::vector<std::size_t> order_;
  std::vector<BlobRef*> active_;
  std::size_t next_ = 0;
  std::uint64_t pos_ = 0, end_ = 0;
};

// The parsed file to a document; `fill_section` reads the bytes of the images stored apart.
Result<Decoded> decode_document(ParsedFile file, bool compressed, const Limits& limits,
                                const std::function<Status(std::vector<BlobRef>&)>& fill_section) {
  if (!file.object) return fail("not a Pellix Vector file: its content is not a JSON object");
  const Json& top = file.top;
  auto f = top.find("format");
  auto v = top.find("version");
  auto header = check_header(f == top.end() ? nullptr : &*f, v == top.end() ? nullptr : &*v, compressed);
  if (!header) return header.error();
  Json document = std::move(file.document);
  from_version(document);
  auto refs = check_images(document, compressed, limits);
  if (!refs) return refs.error();
  if (auto st = fill_section(*refs); !st) return st.error();
  for (BlobRef& r : *refs) {
    *r.record = rekeyed(*r.record, "blob", "data", base64::encode(r.bytes));
    std::string().swap(r.bytes);
  }
  auto d = file.reader->document(std::move(document), file.streamed ? &file.layers : nullptr);
  if (!d) return d.error();
  Decoded out;
  out.doc = std::move(*d);
  out.format = header->format;
  out.version = static_cast<int>(header->version);
  out.compressed = compressed;
  if (auto p = top.find("profiles"); p != top.end() && p->is_array() && !p->empty())
    out.warnings.push_back("the colour profiles embedded in the file were not installed: colour management is not built yet");
  return out;
}

// Reads `format` and `version` from the top-level object and stops.
class HeaderSax {
 public:
  const Json* format() const { return format_ ? &*format_ : nullptr; }
  const Json* version() const { return version_ ? &*version_ : nullptr; }

  bool null() { return value(nullptr); }
  bool boolean(bool b) { return value(b); }
  bool number_integer(Json::number_integer_t v) { return value(v); }
  bool number_unsigned(Json::number_unsigned_t v) { return value(v); }
  bool number_float(Json::number_float_t v, const Json::string_t&) { return value(v); }
  bool string(Json::string_t& s) { return value(s); }
  bool binary(Json::binary_t&) { return value(nullptr); }
  bool start_object(std::size_t) { return ++depth_, true; }
  bool key(Json::string_t& k) {
    if (depth_ == 1) key_ = k;
    return true;
  }
  bool end_object() { return --depth_ > 0; }
  bool start_array(std::size_t) { return depth_++ > 0; }
  bool end_array() { return --depth_, true; }
  bool parse_error(std::size_t, const std::string&, const Json::exception&) { return false; }

 private:
  bool value(Json v) {
    if (depth_ == 1 && key_ == "format") format_ = std::move(v);
    else if (depth_ == 1 && key_ == "version") version_ = std::move(v);
    return !(format_ && version_);
  }
  int depth_ = 0;
  std::string key_;
  std::optional<Json> format_, version_;
};

}  // namespace

Result<Encoded> encode(const doc::Document& d, const EncodeOptions& o) {
  if (o.version < 1 || o.version > kCurrentVersion)
    return fail("can't save version " + std::to_string(o.version) + ": Pellix Vector writes versions 1 to 4");
  if (o.compress && o.version < 3)
    return fail("version " + std::to_string(o.version) +
                " files can't be compressed: only version 3 and later open compressed files");
  if (o.preview)
    return fail("a preview picture needs the renderer, which is not built yet: save with `preview` off");
  if (o.pdf_compatible)
    return fail("a PDF-compatible file needs the PDF writer, which is not built yet: save with `pdfCompatible` off");
  return encode_checked(d, o);
}

Result<Decoded> decode(std::string_view bytes, const Limits& limits) {
  if (!is_gzip(bytes)) {
    auto top = parse_file(bytes);
    if (!top) return top.error();
    return decode_document(std::move(*top), false, limits, [](std::vector<BlobRef>&) { return ok(); });
  }
  GzipText text(bytes, limits);
  auto top = parse_file(text);
  if (text.error()) return *text.error();
  if (!top) return top.error();
  // The section: the bytes after the marker, to the end of the stream.
  auto fill = [&](std::vector<BlobRef>& refs) -> Status {
    if (!text.marker()) {
      SectionReader none(refs);
      return none.finish();
    }
    SectionReader section(refs);
    std::size_t skip = kMarker.size();
    auto feed = [&](std::string_view c) {
      const std::size_t n = std::min(skip, c.size());
      skip -= n;
      return section.feed(c.substr(n));
    };
    if (auto st = feed(text.rest()); !st) return st;
    for (;;) {
      auto chunk = text.reader().next();
      if (!chunk) return chunk.error();
      if (chunk->empty()) break;
      if (auto st = feed(*chunk); !st) return st;
    }
    return section.finish();
  };
  // Without a marker the text was read to the stream's end, whose sums the reader has checked.
  return decode_document(std::move(*top), true, limits, fill);
}

Result<Header> decode_header(std::string_view bytes) {
  std::string inflated;
  std::string_view text = bytes.substr(0, kStep);
  const bool compressed = is_gzip(bytes);
  if (compressed) {
    GzipReader r(bytes);
    auto chunk = r.next();
    if (!chunk) return chunk.error();
    inflated.assign(*chunk);
    text = inflated;
  }
  HeaderSax sax;
  Json::sax_parse(text.begin(), text.end(), &sax, Json::input_format_t::json, false);
  return check_header(sax.format(), sax.version(), compressed);
}

}  // namespace pellix::format
