#pragma once
// Names that must be unique within a document's list (swatches, styles, patterns, groups).
#include <functional>
#include <string>
#include <string_view>

namespace pellix::doc {

using NameTaken = std::function<bool(std::string_view)>;

// `name` when it is free, else "name 2", "name 3" … (a name that already ends in " N" counts on
// from N: "Sky 2" becomes "Sky 3").
std::string unique_name(std::string_view name, const NameTaken& taken);

// "prefix 1", "prefix 2" …: the first that is free ("New Pattern 1").
std::string numbered_name(std::string_view prefix, const NameTaken& taken);

}  // namespace pellix::doc
