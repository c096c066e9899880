// document.open, document.save, document.serialize, and the opening and saving the file.* commands
// share: documents to and from native files.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <ctime>
#include <filesystem>

#include "engine/clock.h"
#include "engine/commands/document/open_save.h"
#include "engine/handlers.h"
#include "engine/params.h"
#include "format/base64.h"
#include "format/file_io.h"
#include "format/native.h"

namespace fs = std::filesystem;

namespace pellix::engine {
namespace {

// The formats a file may be in, to choose a reader and to name the ones not built yet.
struct FormatRow {
  // `id` is what the `format` parameter and the reader names use, `label` is the name in messages,
  // and `extensions` are lowercase and carry no dot.
  const char* id;
  const char* label;
  std::vector<const char*> extensions;
};

// Built once on first use. The extensions are all distinct, so `format_by_extension` finds at most
// one row. Of these rows only "figuresmith" and "template" can be opened (see `is_native`); the
// others only name the format in the error.
const std::vector<FormatRow>& readable_formats() {
  static const std::vector<FormatRow> rows = {
      {"figuresmith", "Pellix Vector", {"figuresmith", "pictorium"}},
      {"svg", "SVG", {"svg"}},
      {"svgz", "SVG Compressed", {"svgz"}},
      {"pdf", "PDF", {"pdf"}},
      {"ai", "PDF-compatible .ai", {"ai"}},
      {"ait", "PDF-compatible .ait template", {"ait"}},
      {"png", "PNG", {"png"}},
      {"jpg", "JPEG", {"jpg", "jpeg"}},
      {"gif", "GIF", {"gif"}},
      {"webp", "WebP", {"webp"}},
      {"tiff", "TIFF", {"tif", "tiff"}},
      {"bmp", "BMP", {"bmp"}},
      {"template", "Pellix Vector Template", {"fstemplate"}},
      {"dxf", "DXF", {"dxf"}},
      {"eps", "EPS", {"eps", "epsf"}},
      {"emf", "EMF", {"emf"}},
      {"wmf", "WMF", {"wmf"}},
      {"tga", "Targa", {"tga", "vda", "icb", "vst"}},
      {"psd", "PSD", {"psd"}},
      {"affinity", "Affinity", {"af", "afdesign", "afpub"}},
      {"psb", "PSB", {"psb"}},
      {"ps", "PostScript", {"ps"}},
      {"pcx", "PCX", {"pcx"}},
  };
  return rows;
}

// Extensions with no row in the readable table. Each has a hint that becomes the whole error when
// such a file is opened.
struct Unsupported {
  std::vector<const char*> extensions;
  const char* hint;
};

const std::vector<Unsupported>& unsupported_formats() {
  static const std::vector<Unsupported> rows = {
      {{"dwg"}, "DWG is not available (no openly licensed writer exists): export DXF instead, which CAD apps open"},
      {{"pict", "pct", "pic"}, "PICT is a retired format and is not supported: convert the file to PDF or PNG first"},
      {{"pmd"},
       "PageMaker (.pmd) is not supported: open the layout in PageMaker and export PDF or EPS, or place a PDF export "
       "here"},
  };
  return rows;
}

// Exact, case-sensitive match on `id`; nullptr when no row has it.
const FormatRow* format_by_id(std::string_view id) {
  for (const FormatRow& r : readable_formats())
    if (id == r.id) return &r;
  return nullptr;
}

// Expects the lowercase, dotless form that `extension_of` returns, e.g. "jpeg" finds the JPEG row
// and "JPEG" finds nothing.
const FormatRow* format_by_extension(std::string_view ext) {
  for (const FormatRow& r : readable_formats())
    for (const char* e : r.extensions)
      if (ext == e) return &r;
  return nullptr;
}

// The only two ids that `choose_reader`, `open_native` and `save` handle; every other id ends in a
// "not built yet" error.
bool is_native(std::string_view id) { return id == "figuresmith" || id == "template"; }

// Lowercase extension without its dot, e.g. "Poster.FigureSmith" gives "figuresmith". A name with
// no extension gives "".
std::string extension_of(const std::string& name) {
  std::string ext = fs::path(name).extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext;
}

// The file name without folders or the last extension, e.g. "art/Poster.v2.figuresmith" gives
// "Poster.v2".
std::string stem_of(const std::string& name) { return fs::path(name).stem().string(); }

// A format named by its first bytes, for files whose extension says nothing.
const FormatRow* sniff(std::string_view b) {
  auto starts = [&](std::string_view magic) { return b.substr(0, magic.size()) == magic; };
  if (starts("%PDF-")) return format_by_id("pdf");
  // A PostScript header counts as EPS when "EPSF" appears in the first 64 bytes, else as plain
  // PostScript.
  if (starts("%!PS")) return format_by_id(b.substr(0, 64).find("EPSF") != std::string_view::npos ? "eps" : "ps");
  if (starts("\x89PNG")) return format_by_id("png");
  if (starts("\xFF\xD8\xFF")) return format_by_id("jpg");
  if (starts("GIF8")) return format_by_id("gif");
  if (starts("RIFF") && b.substr(8, 4) == "WEBP") return format_by_id("webp");
  if (starts(std::string_view("II*\0", 4)) || starts(std::string_view("MM\0*", 4))) return format_by_id("tiff");
  if (starts("8BPS")) return format_by_id("psd");
  if (starts("<?xml") || starts("<svg")) return format_by_id("svg");
  return nullptr;
}

Error not_built(const FormatRow& r) { return fail(std::string("opening ") + r.label + " files is not built yet"); }

// The reader for a file: "figuresmith" or "template", or why it can't be opened. Native files are
// recognised by their content whatever their name.
Result<std::string> choose_reader(const std::string& format, const std::string& name, std::string_view bytes) {
  // An explicit `format` decides alone: the name and bytes are not looked at. It must be a known
  // id and native.
  if (!format.empty()) {
    const FormatRow* row = format_by_id(format);
    if (!row) return fail("unknown format `" + format + "` (see document.formats)");
    if (!is_native(row->id)) return not_built(*row);
    return std::string(row->id);
  }
  const std::string ext = extension_of(name);
  // Content comes first: bytes with a valid native header open as native whatever the extension,
  // e.g. "scan.png" holding a native file opens. Only an "fstemplate" extension makes such a file
  // a template.
  if (format::decode_header(bytes).ok()) return std::string(ext == "fstemplate" ? "template" : "figuresmith");
  // Then the extension table, then the unsupported hints. Sniffing the content only names a format
  // to refuse, e.g. "scan" holding PNG bytes gives "opening PNG files is not built yet".
  if (!ext.empty()) {
    if (const FormatRow* row = format_by_extension(ext)) {
      if (!is_native(row->id)) return not_built(*row);
      return std::string(row->id);
    }
    for (const Unsupported& u : unsupported_formats())
      for (const char* e : u.extensions)
        if (ext == e) return fail(u.hint);
  }
  if (const FormatRow* row = sniff(bytes)) return not_built(*row);
  if (ext.empty()) return fail("can't tell the format of `" + name + "`: pass `format` (see document.formats)");
  return fail("unknown extension `." + ext + "`: pass `format` (see document.formats)");
}

// `name` supplies the title stem and the extension used to choose the reader.
struct Input {
  std::string bytes;
  std::string name;
  std::optional<std::string> path;  // resolved; none for bytes given as dataBase64
};

// A reading command's file: its `path`, or its `name` with `dataBase64`.
Result<Input> read_input(Context& ctx, const Json& j) {
  Params p(ctx, j);
  // All three texts are read up front; which inputs were given is decided below by `has`, not by
  // these values.
  std::string path = p.text("path"), name = p.text("name"), data = p.text("dataBase64");
  if (p.error()) return *p.error();
  const bool has_path = p.has("path"), has_data = p.has("dataBase64");
  // `path` and `dataBase64` exclude each other. A `name` given with `path` is ignored, since the
  // resolved file's own name is used.
  if (has_path && has_data) return ctx.invalid("give `path`, or `name` with `dataBase64`, not both");
  if (has_data) {
    if (name.empty()) return ctx.invalid("`dataBase64` needs `name`, the file's name");
    auto bytes = format::base64::decode(data);
    if (!bytes) return ctx.invalid("`dataBase64` is not valid Base64: " + bytes.error().message);
    return Input{std::move(*bytes), name, std::nullopt};
  }
  if (!has_path) return ctx.invalid("give `path`, or `name` with `dataBase64`");
  // The path must pass the session's read check before any byte is read, and the resolved path,
  // not the text given, becomes the name and `path`.
  auto resolved = ctx.session.files.check_read(path);
  if (!resolved) return resolved.error();
  auto bytes = format::read_file(*resolved);
  if (!bytes) return bytes.error();
  return Input{std::move(*bytes), resolved->filename().string(), resolved->string()};
}

// The fields of the result `opened_result` builds.
struct Opened {
  std::size_t index;
  std::string title, format;
  std::vector<std::string> warnings;
};

// Reads a native file into a new tab and makes it active. A template (by its extension, its
// `template` flag or the command) opens as a new untitled document.
Result<Opened> open_native(Context& ctx, const Input& in, const std::string& reader, bool as_template) {
  auto dec = format::decode(in.bytes);
  if (!dec) return dec.error();
  std::shared_ptr<doc::Document> d = dec->doc;
  // A template either because the caller asks, because the reader is "template" (explicit format
  // or ".fstemplate"), or because the file itself carries the flag.
  as_template = as_template || reader == "template" || d->template_;
  auto rec = std::make_shared<OpenDocument>();
  if (as_template) {
    // The flag is cleared so the new document is an ordinary one. It gets an untitled title and no
    // path or format, so a later Save without `path` returns bytes instead of writing.
    d->template_ = false;
    d->title = ctx.session.untitled_title();
    rec->title = d->title;
  } else {
    rec->title = stem_of(in.name);
    rec->path = in.path;
    // A file of an older version opens converted: saving it needs a new path.
    rec->format = dec->version < 3 ? "pictorium" : "figuresmith";
  }
  rec->doc = d;
  // `saved` starts as the very pointer held in `doc`; `save` resets both together after writing to
  // a new path.
  rec->saved = rec->doc;
  // The title is copied before `rec` is moved into the session.
  const std::string title = rec->title;
  const std::size_t index = ctx.session.add_document(std::move(rec));
  // Reports "figuresmith" even for a file marked "pictorium" above.
  return Opened{index, title, as_template ? "template" : "figuresmith", std::move(dec->warnings)};
}

// {index, title, format, warnings} of a newly opened document.
template <class Opened>
Result<Json> opened_result(const Result<Opened>& opened) {
  // A failed open passes its error through unchanged.
  if (!opened) return opened.error();
  Json out = Json::object();
  out["index"] = opened->index;
  out["title"] = opened->title;
  out["format"] = opened->format;
  out["warnings"] = opened->warnings;
  return out;
}

// Only `format` is read here. `open_file` reads `path`, `name` and `dataBase64` from the same
// parameters. `as_template` is false, yet the file can still open as a template through its
// extension or flag.
Result<Json> document_open(Context& ctx, const Json& j) {
  Params p(ctx, j);
  // The other options (pages, cropTo, password, textAs, layers, editingData, colorMode, dxf) are
  // for readers of other formats; the native file has nothing to choose.
  std::string format = p.text("format");
  if (p.error()) return *p.error();
  return open_file(ctx, j, format, false);
}

// --- Saving ---------------------------------------------------------------------------------

struct SaveRequest {
  // Where and how to save. No `path` means the document's own path for a plain Save, otherwise the
  // bytes are returned.
  std::optional<std::string> path;
  std::string format;  // as asked; empty: from the path
  format::EncodeOptions encode;
  std::optional<std::string> modified;  // the File Info date to stamp; none: leave the dates
};

// The only keys accepted inside `options`; the top-level parameters are not checked against this
// list.
const char* const kNativeOptions[] = {"compress", "version", "preview", "embedProfiles", "pdfCompatible", "includeLinked"};

// `options` is copied first and the top-level keys after it, so a top-level key wins, e.g.
// `options: {compress: false}` with `compress: true` compresses.
Result<SaveRequest> read_save_params(Context& ctx, const Json& j, SaveKind kind) {
  SaveRequest r;
  Json merged = Json::object();
  if (auto o = j.find("options"); o != j.end() && !o->is_null()) {
    if (!o->is_object()) return ctx.invalid("`options` must be an object");
    for (auto it = o->begin(); it != o->end(); ++it) {
      if (std::none_of(std::begin(kNativeOptions), std::end(kNativeOptions), [&](const char* k) { return it.key() == k; }))
        return ctx.invalid("`options` has no `" + it.key() + "` for Pellix Vector files");
      merged[it.key()] = it.value();
    }
  }
  for (auto it = j.begin(); it != j.end(); ++it)
    if (it.key() != "options") merged[it.key()] = it.value();

  Params p(ctx, merged);
  if (p.has("path")) r.path = p.text("path");
  switch (kind) {
    // Serialize accepts only native formats and Template only "template" or "ait". Others accept
    // non-native names so that `save` can refuse them by label. An empty default lets
    // `target_format` decide.
    case SaveKind::Serialize: r.format = p.choice("format", {"figuresmith", "template"}, "figuresmith"); break;
    case SaveKind::Template: r.format = p.choice("format", {"template", "ait"}, "template"); break;
    default: r.format = p.choice("format", {"figuresmith", "template", "pdf", "svg", "svgz", "ai", "eps"}, ""); break;
  }
  // Without `compress`, the session preference decides, and the value used is recorded in
  // `ctx.env`.
  if (p.has("compress")) {
    r.encode.compress = p.flag("compress", true);
  } else {
    r.encode.compress = ctx.session.preferences.flag("useCompression");
    ctx.env["useCompression"] = r.encode.compress;
  }
  r.encode.preview = p.flag("preview", false);
  r.encode.embed_profiles = p.flag("embedProfiles", true);
  r.encode.pdf_compatible = p.flag("pdfCompatible", false);
  r.encode.include_linked = p.flag("includeLinked", false);
  // Only integers are taken. An unsigned value above INT64_MAX is clamped to INT64_MAX, and
  // negative values are kept as given.
  if (const Json* v = p.get("version")) {
    if (!v->is_number_integer()) p.set("`version` must be a whole number");
    else if (v->is_number_unsigned()) r.encode.version = static_cast<std::int64_t>(std::min<std::uint64_t>(v->get<std::uint64_t>(), INT64_MAX));
    else r.encode.version = v->get<std::int64_t>();
  }
  // `separateArtboards` and `range` choose artboards for formats of one page each; a native file
  // holds them all.
  if (kind != SaveKind::Serialize) {
    // A missing `modified` stamps the current UTC time, a string is used as given, and null leaves
    // the dates untouched. Serialize never stamps.
    auto m = merged.find("modified");
    if (m == merged.end()) r.modified = utc_now();
    else if (m->is_string()) r.modified = m->get<std::string>();
    else if (!m->is_null()) p.set("`modified` must be a date or null");
  }
  if (p.error()) return *p.error();
  return r;
}

// The File Info dates: `modified`, and `created` when there is none, kept in the record's order.
Status stamp_dates(doc::Document& d, const std::string& date) {
  // The known keys come first in this order, and any other key follows after them.
  static const char* const kOrder[] = {"author", "authorTitle", "description", "keywords", "rating",
                                       "copyrightStatus", "copyrightNotice", "copyrightUrl", "created", "modified"};
  const Json* stored = d.fields.find("metadata");
  Json old = stored ? *stored : Json();
  // Only an absent, null or object `metadata` can be stamped; anything else fails the whole save.
  if (!old.is_null() && !old.is_object()) return fail("can't stamp the File Info dates: `metadata` is not an object");
  if (old.is_null()) old = Json::object();
  // `created` is set only when it is missing or null, while `modified` is always replaced, e.g.
  // `{created: "A"}` stamped with "B" keeps created "A" and sets modified "B".
  if (!old.contains("created") || old["created"].is_null()) old["created"] = date;
  old["modified"] = date;
  Json meta = Json::object();
  for (const char* k : kOrder)
    if (old.contains(k)) meta[k] = old[k];
  for (auto it = old.begin(); it != old.end(); ++it)
    if (!meta.contains(it.key())) meta[it.key()] = it.value();
  d.fields.set("metadata", std::move(meta));
  return ok();
}

// The extension for the suggested name when a save returns bytes instead of writing.
const char* extension_for(const std::string& format) { return format == "template" ? ".fstemplate" : ".figuresmith"; }

// Uses the format's label when `readable_formats` has the id, otherwise the raw id.
Error save_not_built(const std::string& id) {
  const FormatRow* row = format_by_id(id);
  return fail(std::string("saving ") + (row ? row->label : id.c_str()) + " files is not built yet");
}

// The format of a save without `format`: the path's extension says, else the native file.
std::string target_format(const SaveRequest& r) {
  // An explicit format wins. Otherwise the path's extension decides, e.g. "out.svg" gives "svg",
  // which `save` then refuses. An unknown extension or no path gives the native file.
  if (!r.format.empty()) return r.format;
  if (r.path)
    if (const FormatRow* row = format_by_extension(extension_of(*r.path))) return row->id;
  return "figuresmith";
}

}  // namespace

// Reading, choosing the reader and opening run in this order, and each step's error ends the
// command before a tab is added.
Result<Json> open_file(Context& ctx, const Json& j, const std::string& format, bool as_template) {
  auto in = read_input(ctx, j);
  if (!in) return in.error();
  auto reader = choose_reader(format, in->name, in->bytes);
  if (!reader) return reader.error();
  return opened_result(open_native(ctx, *in, *reader, as_template));
}

// Parameters, then format, target, an encoded copy, and finally the write. The open document
// changes only after a successful write that takes the path.
Result<Json> save(Context& ctx, const Json& j, SaveKind kind) {
  auto req = read_save_params(ctx, j, kind);
  if (!req) return req.error();
  OpenDocument& rec = ctx.doc();
  const std::string format = target_format(*req);
  // A non-native format is refused before anything is resolved or encoded.
  if (!is_native(format)) return save_not_built(format);
  // A template is always a copy: the document keeps its path, title and modified state.
  const bool copy = kind == SaveKind::Copy || kind == SaveKind::Template || kind == SaveKind::Serialize ||
                    format == "template";

  // Stays empty for Serialize and whenever no path is known; the bytes are then returned instead
  // of written.
  std::optional<fs::path> target;
  if (kind != SaveKind::Serialize) {
    std::optional<std::string> where = req->path;
    // Only Save writes to the document's own path; a document converted from an older version has none yet.
    if (!where && kind == SaveKind::Save && !copy && rec.path && rec.format != "pictorium") where = rec.path;
    if (where) {
      auto resolved = ctx.session.files.check_write(*where);
      if (!resolved) return resolved.error();
      target = *resolved;
    }
  }

  // The copy takes the date stamp, template flag and title, so a save that does not take the path
  // leaves the open document as it was.
  auto d = std::make_shared<doc::Document>(*rec.doc);
  if (req->modified)
    if (auto st = stamp_dates(*d, *req->modified); !st) return st.error();
  if (format == "template") d->template_ = true;
  // Only a save that is not a copy and has a target renames the document after the file's stem.
  const bool takes_path = target && !copy;
  if (takes_path) d->title = stem_of(target->string());
  auto encoded = format::encode(*d, req->encode);
  if (!encoded) return encoded.error();

  Json out = Json::object();
  // Without a target, the bytes come back as Base64. The suggested name is the title, plus " copy"
  // for SaveKind::Copy, plus the native extension, with the document's folder when it has a path.
  if (kind == SaveKind::Serialize || !target) {
    out["dataBase64"] = format::base64::encode(encoded->bytes);
    out["format"] = format;
    if (kind == SaveKind::Serialize) {
      out["bytes"] = encoded->bytes.size();
    } else {
      out["name"] = rec.title + (kind == SaveKind::Copy ? " copy" : "") + extension_for(format);
      if (rec.path) out["folder"] = fs::path(*rec.path).parent_path().string();
    }
    out["warnings"] = encoded->warnings;
    return out;
  }
  // The file is written before the record is touched, so a failed write leaves the record as it
  // was.
  if (auto st = format::write_file_replacing(*target, encoded->bytes); !st) return st.error();
  if (takes_path) {
    // The record now holds the stamped copy that was written, with `saved` pointing to it, and is
    // no longer dirty.
    rec.doc = d;
    rec.saved = rec.doc;
    rec.dirty = false;
    rec.path = target->string();
    rec.format = format;
    rec.title = d->title;
  }
  out["path"] = target->string();
  out["format"] = format;
  out["bytes"] = encoded->bytes.size();
  out["warnings"] = encoded->warnings;
  return out;
}

// Registers `document.open`, `document.save` and `document.serialize`; the last two differ only in
// the SaveKind they pass to `save`.
void register_document_open_save() {
  register_command("document.open", {document_open});
  register_command("document.save", {[](Context& ctx, const Json& j) { return save(ctx, j, SaveKind::Save); }});
  register_command("document.serialize", {[](Context& ctx, const Json& j) { return save(ctx, j, SaveKind::Serialize); }});
}

}  // namespace pellix::engine
