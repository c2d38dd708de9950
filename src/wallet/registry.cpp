/*
 * Reads and writes the wallet registry as JSON text. `read_registry` parses through `StrictDom`,
 * which builds an ordinary nlohmann value but stops on a repeated key. `read_record` then maps
 * that value onto `Registry` through `kRegistryMembers`, where each entry pairs a key with a
 * reader; wallets and contacts go through `read_list` with their own tables. A record may be an
 * object keyed by name, or an array whose values follow its table's order. `write_registry` goes
 * the other way: it builds the text by hand from values already quoted by `json_quoted`, indenting
 * two spaces per depth.
 */
#include "wallet/registry.hpp"

#include <cstdio>
#include <set>

#include "common/json.hpp"

namespace vz::wallet {

namespace {

using Fail = std::unexpected<std::string>;

// Builds the parsed value like nlohmann's own DOM parser, but fails on a key given twice in one
// object.
class StrictDom : public nlohmann::detail::json_sax_dom_parser<Json> {
 public:
  // The `false` turns off the base parser's exceptions, so a syntax error makes `sax_parse` return
  // false instead of throwing.
  explicit StrictDom(Json& out) : json_sax_dom_parser(out, false) {}
  // Each object opens its own key set, so the same key in a nested or sibling object is not a
  // duplicate; `end_object` drops the set again.
  bool start_object(std::size_t n) {
    keys_.emplace_back();
    return json_sax_dom_parser::start_object(n);
  }
  bool key(std::string& k) {
    // `insert` reports false when the key is already in the innermost open object. For example, in
    // {"a":1,"a":2} the parse stops at the second "a". Returning false ends the parse, and
    // `duplicate_` lets `read_registry` tell this stop apart from malformed text.
    if (!keys_.back().insert(k).second) {
      duplicate_ = true;
      return false;
    }
    return json_sax_dom_parser::key(k);
  }
  bool end_object() {
    keys_.pop_back();
    return json_sax_dom_parser::end_object();
  }
  bool duplicate() const { return duplicate_; }

 private:
  // One key set per open object, innermost last; `key` relies on the back set belonging to the
  // object that is being read.
  std::vector<std::set<std::string>> keys_;
  bool duplicate_ = false;
};

// One member of a record: its key and how its JSON value is stored.
template <class R>
struct Member {
  const char* key;
  // Checked only when the record is an object; in array form, `min_array` decides how many values
  // must be present.
  bool required;
  // Stores the converted value into the record, or returns a reason that `read_record` prefixes
  // with the record and key names.
  std::expected<void, std::string> (*read)(const Json&, R&);
};

// Any non-string fails, null included; numbers are not turned into text.
std::expected<std::string, std::string> text_of(const Json& v) {
  if (!v.is_string()) return Fail("expected a string");
  return v.get<std::string>();
}

// Reads an object (exact keys, unknown ones skipped, duplicates caught by the parser) or an array
// of member values by position; `min_array` is how many values an array must hold.
template <class R, size_t N>
std::expected<R, std::string> read_record(const Json& v, const Member<R> (&members)[N], size_t min_array,
                                          const char* name) {
  // Members that are absent from the input keep their value-initialised state.
  R out{};
  if (v.is_array()) {
    // In array form the i-th value goes to the table's i-th member, and the length must lie from
    // `min_array` to N. For example, a registry array may hold 1 to 6 values.
    if (v.size() < min_array || v.size() > N) return Fail(std::string("invalid length for ") + name);
    for (size_t i = 0; i < v.size(); ++i)
      if (auto r = members[i].read(v[i], out); !r) return Fail(std::string(name) + "." + members[i].key + ": " + r.error());
    return out;
  }
  if (!v.is_object()) return Fail(std::string("expected ") + name);
  // The walk is over the table, not the object, so keys that are not in the table are never looked
  // at. The first member that fails ends the read.
  for (const auto& m : members) {
    const auto it = v.find(m.key);
    if (it == v.end()) {
      if (m.required) return Fail(std::string("missing field `") + m.key + "` in " + name);
      continue;
    }
    if (auto r = m.read(*it, out); !r) return Fail(std::string(name) + "." + m.key + ": " + r.error());
  }
  return out;
}

// Builds a `Member` whose key is the field's own name, with a reader that moves the string into
// that field.
#define VZ_TEXT_MEMBER(R, field, required)                                          \
  Member<R> {                                                                       \
    #field, required, [](const Json& v, R& r) -> std::expected<void, std::string> { \
      auto t = text_of(v);                                                          \
      if (!t) return Fail(t.error());                                               \
      r.field = std::move(*t);                                                      \
      return {};                                                                    \
    }                                                                               \
  }

const Member<WalletMeta> kWalletMembers[] = {
    VZ_TEXT_MEMBER(WalletMeta, id, true),      VZ_TEXT_MEMBER(WalletMeta, name, true),
    VZ_TEXT_MEMBER(WalletMeta, address, true), VZ_TEXT_MEMBER(WalletMeta, kind, true),
    VZ_TEXT_MEMBER(WalletMeta, created_at, true),
};
const Member<Contact> kContactMembers[] = {
    VZ_TEXT_MEMBER(Contact, id, true), VZ_TEXT_MEMBER(Contact, name, true), VZ_TEXT_MEMBER(Contact, address, true)};

// Passes N as `min_array`, so a list entry in array form must give every member. One bad entry
// fails the whole list with that entry's message; an empty array yields an empty vector.
template <class T, size_t N>
std::expected<std::vector<T>, std::string> read_list(const Json& v, const Member<T> (&members)[N], const char* name) {
  if (!v.is_array()) return Fail("expected a sequence");
  std::vector<T> out;
  for (const Json& item : v) {
    auto record = read_record(item, members, N, name);
    if (!record) return Fail(record.error());
    out.push_back(std::move(*record));
  }
  return out;
}

const Member<Registry> kRegistryMembers[] = {
    {"active_id", false,
     [](const Json& v, Registry& r) -> std::expected<void, std::string> {
       // Null clears `active_id`; the comma expression resets it and then returns success.
       if (v.is_null()) return r.active_id.reset(), std::expected<void, std::string>{};
       auto t = text_of(v);
       if (!t) return Fail(t.error());
       r.active_id = std::move(*t);
       return {};
     }},
    VZ_TEXT_MEMBER(Registry, active_network, false),
    {"wallets", false,
     [](const Json& v, Registry& r) -> std::expected<void, std::string> {
       auto list = read_list(v, kWalletMembers, "struct WalletMeta");
       if (!list) return Fail(list.error());
       r.wallets = std::move(*list);
       return {};
     }},
    {"explorer_api_key", false,
     [](const Json& v, Registry& r) -> std::expected<void, std::string> {
       // Null clears the key; a string is copied into `SecretBytes` as it stands.
       if (v.is_null()) return r.explorer_api_key.reset(), std::expected<void, std::string>{};
       if (!v.is_string()) return Fail("expected a string");
       r.explorer_api_key = SecretBytes(std::string_view(v.get_ref<const std::string&>()));
       return {};
     }},
    {"address_book", false,
     [](const Json& v, Registry& r) -> std::expected<void, std::string> {
       auto list = read_list(v, kContactMembers, "struct Contact");
       if (!list) return Fail(list.error());
       r.address_book = std::move(*list);
       return {};
     }},
    {"auto_lock_minutes", false,
     [](const Json& v, Registry& r) -> std::expected<void, std::string> {
       // A positive integer parses as unsigned; a negative one, a fraction, an exponent or a value
       // past 64 bits does not.
       if (!v.is_number_unsigned()) return Fail("expected u64");
       r.auto_lock_minutes = v.get<uint64_t>();
       return {};
     }},
};

#undef VZ_TEXT_MEMBER

// Adds indentation and text only; the caller appends any newline or comma.
void line(std::string& out, int depth, std::string_view text) {
  out.append(static_cast<size_t>(depth) * 2, ' ');
  out += text;
}

template <class T>
void write_array(std::string& out, int depth, const std::vector<T>& items,
                 void (*write_item)(std::string&, int, const T&)) {
  // An empty list stays on its key's line as []. Otherwise each item sits at depth + 1 with commas
  // between the items, and the closing bracket is indented to `depth`.
  if (items.empty()) {
    out += "[]";
    return;
  }
  out += "[\n";
  for (size_t i = 0; i < items.size(); ++i) {
    write_item(out, depth + 1, items[i]);
    out += i + 1 < items.size() ? ",\n" : "\n";
  }
  line(out, depth, "]");
}

// Writes an object whose members are (key, already-written value) pairs.
void write_object(std::string& out, int depth, std::initializer_list<std::pair<const char*, std::string>> members) {
  // Values are inserted verbatim, so each one must already be valid JSON text.
  line(out, depth, "{\n");
  size_t i = 0;
  for (const auto& [key, value] : members) {
    line(out, depth + 1, json_quoted(key) + ": " + value);
    // `++i` counts the members written so far, so only the last one gets no comma.
    out += ++i < members.size() ? ",\n" : "\n";
  }
  line(out, depth, "}");
}

void write_wallet(std::string& out, int depth, const WalletMeta& w) {
  write_object(out, depth, {{"id", json_quoted(w.id)}, {"name", json_quoted(w.name)}, {"address", json_quoted(w.address)},
                            {"kind", json_quoted(w.kind)}, {"created_at", json_quoted(w.created_at)}});
}

void write_contact(std::string& out, int depth, const Contact& c) {
  write_object(out, depth, {{"id", json_quoted(c.id)}, {"name", json_quoted(c.name)}, {"address", json_quoted(c.address)}});
}

}  // namespace

std::string json_quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
          out += buf;
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

bool has_explorer_key(const Registry& r) {
  // A loaded key counts only when it is non-empty; with none loaded, the stored form decides.
  if (r.explorer_api_key) return !r.explorer_api_key->empty();
  return r.stored_explorer_key.has_value();
}

std::expected<Registry, std::string> read_registry(std::string_view text) {
  // A leading UTF-8 byte-order mark is refused with the same message as text that has no value at
  // its start.
  if (text.starts_with("\xEF\xBB\xBF")) return Fail("expected value at line 1 column 1");
  Json doc;
  StrictDom dom(doc);
  // nlohmann's strict mode already refuses anything but white space after the value.
  const bool parsed = Json::sax_parse(text, &dom, nlohmann::detail::input_format_t::json, true, false);
  // Checked before `parsed`, because a duplicate stop also makes `parsed` false and would
  // otherwise be reported as "not JSON".
  if (dom.duplicate()) return Fail("duplicate field");
  if (!parsed) return Fail("not JSON");
  // With `min_array` at 1, an array-form registry needs at least `active_id`.
  return read_record(doc, kRegistryMembers, 1, "struct Registry");
}

// The explorer key is written from the caller's stored form, never from `r.explorer_api_key`, and
// as null when there is none. `auto_lock_minutes` is written as a plain decimal, which the reader
// accepts as unsigned.
std::string write_registry(const Registry& r, const std::optional<std::string>& stored_explorer_key) {
  std::string wallets, contacts;
  write_array(wallets, 1, r.wallets, write_wallet);
  write_array(contacts, 1, r.address_book, write_contact);
  std::string out;
  write_object(out, 0,
               {{"active_id", r.active_id ? json_quoted(*r.active_id) : "null"},
                {"active_network", json_quoted(r.active_network)},
                {"wallets", wallets},
                {"explorer_api_key", stored_explorer_key ? json_quoted(*stored_explorer_key) : "null"},
                {"address_book", contacts},
                {"auto_lock_minutes", std::to_string(r.auto_lock_minutes)}});
  return out;
}

}  // namespace vz::wallet
