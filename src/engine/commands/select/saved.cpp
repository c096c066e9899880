// Saved selections: named lists of object ids kept in the document's `saved_selections` (records
// {name, objects}, at most 25, names unique and at most 255 characters). Saving, updating and
// editing them are undo steps; recalling one changes only the selection.
#include <algorithm>
#include <optional>
#include <string>
#include <unordered_set>

#include "engine/commands/select/common.h"
#include "engine/handlers.h"
#include "engine/params.h"
#include "engine/selectable.h"

namespace pellix::engine {
namespace {

// The document field that holds the saved selections; the other functions read and write it only
// through saved_list and commit_list.
constexpr const char* kSaved = "saved_selections";
// The cap is checked only when select_save adds a new name; overwriting an existing record or
// renaming one never counts against it.
constexpr std::size_t kMaxSaved = 25;
constexpr std::size_t kMaxName = 255;

// A missing field, or one that is not an array, reads as a shared empty array, so callers never
// need to check. The reference may point into the document, so callers copy it before building the
// new list.
const Json& saved_list(const doc::Document& d) {
  static const Json none = Json::array();
  const Json* it = d.fields.find(kSaved);
  return it && it->is_array() ? *it : none;
}

// Linear search for the first record that is an object whose "name" equals `name`. Records that
// are not objects, or that have no name, never match.
std::optional<std::size_t> find_saved(const Json& list, const std::string& name) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].is_object() && list[i].value("name", Json()) == name) return i;
  return std::nullopt;
}

// Names in list order, skipping records without a string name. The duplicate check in
// select_edit_saved and the reports both use this.
std::vector<std::string> saved_names(const Json& list) {
  std::vector<std::string> out;
  for (const Json& r : list)
    if (r.is_object() && r.contains("name") && r["name"].is_string()) out.push_back(r["name"].get<std::string>());
  return out;
}

// Puts the list in a copy of the active document; an empty list leaves the field out.
void commit_list(Context& ctx, Json list) {
  // The active document is copied rather than edited in place, and ctx.commit receives the new
  // copy.
  auto d = std::make_shared<doc::Document>(*ctx.doc().doc);
  if (list.empty()) d->fields.erase(kSaved);
  else d->fields.set(kSaved, std::move(list));
  ctx.commit(std::move(d));
}

// Counts UTF-8 code points by skipping continuation bytes, whose top two bits are 10. For example,
// "é" is bytes C3 A9; A9 & 0xC0 is 0x80, so the name counts as 1 character, not 2.
std::size_t characters(const std::string& s) {
  return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// The detail of an invalid name, or nothing.
std::optional<std::string> name_problem(const std::string& name, const std::string& key) {
  // Emptiness is tested before length. `key` names the parameter in the message, so the same check
  // serves both `name` and `newName`.
  if (name.empty()) return "`" + key + "` must not be empty";
  if (characters(name) > kMaxName) return "`" + key + "` is longer than 255 characters";
  return std::nullopt;
}

Error no_saved(const std::string& name) { return fail("no saved selection \"" + name + "\" (see select.savedList)"); }

// Paired with select.recall and select.editSaved at registration. It returns a reason text when no
// document is open or the list is empty, and nothing otherwise.
std::optional<std::string> saved_check(const Session& s) {
  const OpenDocument* d = s.active_document();
  if (!d) return "no document open";
  if (saved_list(*d->doc).empty()) return "the document has no saved selection";
  return std::nullopt;
}

// A remembered name that no longer names any record counts as not recalled. select_update
// dereferences recalled_selection and the find_saved result without checking, so it depends on
// this check having passed.
std::optional<std::string> recalled_check(const Session& s) {
  const OpenDocument* d = s.active_document();
  if (!d) return "no document open";
  if (!d->recalled_selection || !find_saved(saved_list(*d->doc), *d->recalled_selection))
    return "no saved selection was recalled";
  return std::nullopt;
}

Result<Json> select_save(Context& ctx, const Json& j) {
  Params p(ctx, j);
  std::string name = p.text("name");
  if (p.error()) return *p.error();
  const Json& before = saved_list(*ctx.doc().doc);
  // With no `name` given, it tries "Selection 1", "Selection 2" and so on until one is unused;
  // with those two saved, the new one is "Selection 3". A `name` given as empty text skips the
  // loop and is rejected by name_problem.
  if (!p.has("name"))
    for (int n = 1; name.empty() || find_saved(before, name); ++n) name = "Selection " + std::to_string(n);
  if (auto problem = name_problem(name, "name")) return ctx.invalid(*problem);
  Json list = before;
  const Json objects = ctx.doc().selection->objects;
  // An existing name is overwritten in place, keeping its position in the list. Only a new name is
  // subject to the limit.
  if (auto at = find_saved(list, name)) {
    list[*at]["objects"] = objects;
  } else {
    if (list.size() >= kMaxSaved) return fail("a document keeps at most 25 saved selections");
    list.push_back(Json::object({{"name", name}, {"objects", objects}}));
  }
  commit_list(ctx, std::move(list));
  return Json::object({{"name", name}});
}

// Replaces the objects of the recalled record with the current selection, keeping its name and
// position.
Result<Json> select_update(Context& ctx, const Json&) {
  OpenDocument& rec = ctx.doc();
  const std::string name = *rec.recalled_selection;
  Json list = saved_list(*rec.doc);
  list[*find_saved(list, name)]["objects"] = rec.selection->objects;
  commit_list(ctx, std::move(list));
  return Json::object({{"name", name}});
}

Result<Json> select_recall(Context& ctx, const Json& j) {
  Params p(ctx, j);
  const std::string name = p.required_text("name");
  if (p.error()) return *p.error();
  OpenDocument& rec = ctx.doc();
  const doc::Document& d = *rec.doc;
  const Json& list = saved_list(d);
  auto at = find_saved(list, name);
  if (!at) return no_saved(name);
  // Objects deleted since, or not selectable now, are left out.
  const SelectScope scope = select_scope(rec);
  Selection sel;
  // distinct_ids drops duplicates and non-ids while keeping the stored order. `count` reports what
  // survives the filter: three stored ids, one since deleted, gives 2.
  for (NodeId id : distinct_ids(list[*at].value("objects", Json::array())))
    if (is_selectable(d, id, scope)) sel.objects.push_back(id);
  const std::size_t count = sel.objects.size();
  put_selection(ctx, std::move(sel));
  // Remembered so that select.update and the rename handling in select_edit_saved can find the
  // record again.
  rec.recalled_selection = name;
  return Json::object({{"count", count}});
}

// A set new_name means rename; an empty one means delete, since read_edit accepts exactly one of
// the two.
struct SavedEdit {
  std::string name;
  std::optional<std::string> new_name;
};

// One edit {name, newName?, delete?}; `at` names it in error texts ("" for the single form).
Result<SavedEdit> read_edit(Context& ctx, const Json& e, const std::string& at) {
  const std::string where = at.empty() ? "" : "`" + at + "`: ";
  if (!e.is_object()) return ctx.invalid(where + "an edit must be {name, newName?, delete?}");
  for (auto it = e.begin(); it != e.end(); ++it)
    if (it.key() != "name" && it.key() != "newName" && it.key() != "delete")
      return ctx.invalid(where + "unknown key `" + it.key() + "` (an edit takes name, newName and delete)");
  // An absent key and a null value are treated alike, so {"newName": null} is the same as leaving
  // newName out.
  auto field = [&](const char* key) {
    auto it = e.find(key);
    return it == e.end() || it->is_null() ? nullptr : &*it;
  };
  SavedEdit out;
  const Json* name = field("name");
  if (!name || !name->is_string()) return ctx.invalid(where + "`name` must be the name of a saved selection");
  out.name = name->get<std::string>();
  if (const Json* n = field("newName")) {
    if (!n->is_string()) return ctx.invalid(where + "`newName` must be text");
    out.new_name = n->get<std::string>();
  }
  const Json* del = field("delete");
  if (del && !del->is_boolean()) return ctx.invalid(where + "`delete` must be true or false");
  const bool remove = del && del->get<bool>();
  if (remove && out.new_name) return ctx.invalid(where + "give `newName` or `delete: true`, not both");
  // Exactly one action is required. {name, delete: false} with no newName is rejected, as is a
  // request giving both.
  if (!remove && !out.new_name) return ctx.invalid(where + "give `newName` or `delete: true`");
  if (out.new_name)
    if (auto problem = name_problem(*out.new_name, "newName")) return ctx.invalid(where + *problem);
  return out;
}

// Every edit is read and validated, and every lookup and the final name check run, before anything
// is committed. A failing batch therefore changes nothing.
Result<Json> select_edit_saved(Context& ctx, const Json& j) {
  std::vector<SavedEdit> edits;
  // A null `edits` counts as absent and falls through to the single form, which then rejects the
  // call unless `name` and an action are given.
  if (auto list = j.find("edits"); list != j.end() && !list->is_null()) {
    for (const char* key : {"name", "newName", "delete"})
      if (j.contains(key)) return ctx.invalid("give `edits` or {name, newName?, delete?}, not both");
    if (!list->is_array()) return ctx.invalid("`edits` must be a list of {name, newName?, delete?}");
    for (std::size_t i = 0; i < list->size(); ++i) {
      auto e = read_edit(ctx, (*list)[i], "edits[" + std::to_string(i) + "]");
      if (!e) return e.error();
      edits.push_back(std::move(*e));
    }
  } else {
    auto e = read_edit(ctx, j, "");
    if (!e) return e.error();
    edits.push_back(std::move(*e));
  }

  OpenDocument& rec = ctx.doc();
  const Json& before = saved_list(*rec.doc);
  Json list = before;
  std::unordered_set<std::string> edited;
  std::vector<std::size_t> deleted;
  for (const SavedEdit& e : edits) {
    // Saved selections are named as they were before the edit.
    auto at = find_saved(before, e.name);
    if (!at) return no_saved(e.name);
    if (!edited.insert(e.name).second) return ctx.invalid("saved selection \"" + e.name + "\" is edited twice");
    if (e.new_name) list[*at]["name"] = *e.new_name;
    else deleted.push_back(*at);
  }
  // Indices are erased from highest to lowest so earlier erasures don't shift later ones. Deleting
  // records 1 and 3 erases 3 first, then 1.
  std::sort(deleted.rbegin(), deleted.rend());
  for (std::size_t at : deleted) list.erase(at);
  // Uniqueness is checked on the final list. A swap therefore passes, but renaming to a name still
  // held by an untouched record fails before the commit.
  std::unordered_set<std::string> names;
  for (const std::string& n : saved_names(list))
    if (!names.insert(n).second) return fail("a saved selection named \"" + n + "\" already exists");
  // When every record is deleted, commit_list removes the field instead of storing an empty array.
  commit_list(ctx, list);

  // The recalled name follows its record: it takes the new name on a rename and is cleared on a
  // delete. The loop can stop at the first match because a name is edited at most once.
  for (const SavedEdit& e : edits)
    if (rec.recalled_selection == e.name) {
      if (e.new_name) rec.recalled_selection = e.new_name;
      else rec.recalled_selection.reset();
      break;
    }
  return Json::object({{"names", saved_names(list)}});
}

Result<Json> select_saved_list(Context& ctx, const Json&) { return Json(saved_names(saved_list(*ctx.doc().doc))); }

}  // namespace

void register_select_saved() {
  register_command("select.save", {select_save});
  register_command("select.update", {select_update, recalled_check});
  register_command("select.recall", {select_recall, saved_check});
  register_command("select.editSaved", {select_edit_saved, saved_check});
  register_command("select.savedList", {select_saved_list});
}

}  // namespace pellix::engine
