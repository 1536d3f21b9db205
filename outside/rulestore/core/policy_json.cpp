/*
 * Converts a PolicyDocument to JSON text and back, and refuses text with members it does not know.
 * ParsePolicyDocument builds a JSON tree, which ReadDocument walks with one Obj per JSON object;
 * Obj takes members by name, and its Finish rejects leftovers. One Errors object is shared by the
 * whole run, so a single failure makes every later Finish false, and the readers can ignore the
 * results of single calls. Lists whose ids are referred to elsewhere are read before the
 * references. WritePolicyDocument must use only member names that the reader asks for, or its
 * output cannot be read back.
 */
#include "outside/rulestore/core/policy_json.h"

#include "outside/rulestore/core/utc_time.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <set>

namespace rulestore {
namespace {

using rapidjson::Value;

// The bounds are 64-bit so that a value can be compared with them before it is narrowed.
constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kInt16Min = std::numeric_limits<std::int16_t>::min();
constexpr std::int64_t kInt16Max = std::numeric_limits<std::int16_t>::max();
constexpr std::int64_t kUint16Max = std::numeric_limits<std::uint16_t>::max();
// An HMAC-SHA256 result has 32 bytes, which are 64 hexadecimal digits in the document.
constexpr size_t kHashBytes = 32;
constexpr size_t kMinSaltBytes = 8;

// The first error wins; later ones are ignored.
class Errors {
 public:
  // Binds to the caller's string, which must outlive this object, and empties it, because an empty
  // text stands for "no error".
  explicit Errors(std::string& text) : text_(text) { text_.clear(); }
  // Returns false in every case, so a reader can report and leave in one statement. The stored
  // text holds at least the separator, so ok() stays false after the first call.
  bool Fail(const std::string& path, const std::string& what) {
    if (text_.empty()) text_ = path + ": " + what;
    return false;
  }
  bool ok() const { return text_.empty(); }

 private:
  std::string& text_;
};

std::string Range(std::int64_t min, std::int64_t max) {
  return "expected an integer from " + std::to_string(min) + " to " + std::to_string(max);
}

bool HexDigit(char c, unsigned& value) {
  if (c >= '0' && c <= '9') value = static_cast<unsigned>(c - '0');
  else if (c >= 'a' && c <= 'f') value = static_cast<unsigned>(c - 'a' + 10);
  else if (c >= 'A' && c <= 'F') value = static_cast<unsigned>(c - 'A' + 10);
  else return false;
  return true;
}

// Takes digits of either case. Empty text and an odd count are refused; a bad digit further on
// leaves the bytes decoded so far in the output, so callers use it only on success.
bool FromHex(const std::string& text, std::vector<unsigned char>& bytes) {
  if (text.empty() || text.size() % 2 != 0) return false;
  bytes.clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    unsigned high = 0, low = 0;
    if (!HexDigit(text[i], high) || !HexDigit(text[i + 1], low)) return false;
    // For "a5" high is 10 and low is 5, which gives 10 * 16 + 5 = 165.
    bytes.push_back(static_cast<unsigned char>(high << 4 | low));
  }
  return true;
}

std::string ToHex(const std::vector<unsigned char>& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const unsigned char b : bytes) {
    // The high half goes first, as FromHex expects: 165 becomes 'a' (10) and then '5'.
    text.push_back(kDigits[b >> 4]);
    text.push_back(kDigits[b & 15]);
  }
  return text;
}

// UTF-8 encodes no surrogate (U+D800 to U+DFFF); their three-byte forms
// start with 0xED followed by 0xA0 to 0xBF.
bool HoldsSurrogate(const std::string& text) {
  // Writing the bound as i + 1 keeps an empty text from wrapping around, as size() - 1 would.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    // U+DC00 would be ED B0 80 and is caught, while U+D7FF, the last character before the
    // surrogates, is ED 9F BF and passes. In UTF-8 the byte ED only ever starts a character, so
    // the pair cannot match in the middle of one.
    if (static_cast<unsigned char>(text[i]) == 0xED && static_cast<unsigned char>(text[i + 1]) >= 0xA0) return true;
  }
  return false;
}

// One JSON object being read: members are taken by name, and Finish reports
// any member that nobody asked for.
class Obj {
 public:
  // Keeps references to errors and value, so both must outlive the Obj. A value that is no object
  // is reported here once; afterwards Find returns null and Has returns false, so the reader can
  // run on to Finish without touching the value as an object.
  Obj(Errors& errors, const Value& value, std::string path)
      : errors_(errors), value_(value), path_(std::move(path)), valid_(value.IsObject()) {
    if (!valid_) errors_.Fail(path_, "expected an object");
  }

  std::string PathOf(const char* key) const { return path_ + "." + key; }

  const Value* Find(const char* key) {
    if (!valid_) return nullptr;
    // The name is noted even when the member is absent: asking for it is what makes it known to
    // Finish.
    seen_.insert(key);
    const auto it = value_.FindMember(key);
    // With a repeated member this is the first one; Finish refuses the repetition later.
    return it == value_.MemberEnd() ? nullptr : &it->value;
  }

  bool Missing(const char* key) { return errors_.Fail(PathOf(key), "missing"); }

  bool Int64(const char* key, std::int64_t& out, bool required, std::int64_t min, std::int64_t max) {
    const Value* v = Find(key);
    // An absent optional member leaves out as it was, which is how the defaults of the document
    // structs survive.
    if (v == nullptr) return required ? Missing(key) : true;
    // GetInt64 may be called only once IsInt64 has said yes. A number written as 3.0 is a double
    // to the parser and is refused, with the same message as a value out of range.
    if (!v->IsInt64() || v->GetInt64() < min || v->GetInt64() > max) {
      return errors_.Fail(PathOf(key), Range(min, max));
    }
    out = v->GetInt64();
    return true;
  }

  bool Int(const char* key, int& out, bool required, std::int64_t min = kInt32Min, std::int64_t max = kInt32Max) {
    // Starts from the current value so that an absent optional member writes the default back
    // unchanged. The narrowing below needs min and max to lie within the int range.
    std::int64_t value = out;
    if (!Int64(key, value, required, min, max)) return false;
    out = static_cast<int>(value);
    return true;
  }

  bool OptInt(const char* key, std::optional<int>& out, std::int64_t min = kInt32Min, std::int64_t max = kInt32Max) {
    // Has separates "absent", which leaves the optional empty, from "present", which must then be
    // valid. A member that is null counts as present and fails as a wrong type.
    if (!Has(key)) return true;
    int value = 0;
    if (!Int(key, value, true, min, max)) return false;
    out = value;
    return true;
  }

  bool Bool(const char* key, bool& out, bool required) {
    const Value* v = Find(key);
    if (v == nullptr) return required ? Missing(key) : true;
    if (!v->IsBool()) return errors_.Fail(PathOf(key), "expected true or false");
    out = v->GetBool();
    return true;
  }

  bool Str(const char* key, std::string& out, bool required) {
    const Value* v = Find(key);
    if (v == nullptr) return required ? Missing(key) : true;
    return Text(*v, PathOf(key), out);
  }

  bool OptStr(const char* key, std::optional<std::string>& out) {
    if (!Has(key)) return true;
    std::string value;
    if (!Str(key, value, true)) return false;
    out = std::move(value);
    return true;
  }

  // A time: "YYYY-MM-DDTHH:MM:SSZ", or seconds since 1970 as an integer (how
  // times that have no calendar form are written).
  bool Time(const char* key, std::int64_t& out, bool required) {
    const Value* v = Find(key);
    if (v == nullptr) return required ? Missing(key) : true;
    if (v->IsInt64()) {
      out = v->GetInt64();
      return true;
    }
    std::string text;
    // When Text has already reported a NUL or a surrogate, that message stays, because the Fail
    // below comes second.
    if (!v->IsString() || !Text(*v, PathOf(key), text) || !ParseUtcText(text, out)) {
      return errors_.Fail(PathOf(key), "expected a time \"YYYY-MM-DDTHH:MM:SSZ\" or seconds since 1970");
    }
    return true;
  }

  bool OptTime(const char* key, std::optional<std::int64_t>& out) {
    if (!Has(key)) return true;
    std::int64_t value = 0;
    if (!Time(key, value, true)) return false;
    out = value;
    return true;
  }

  bool Hex(const char* key, std::vector<unsigned char>& out, bool required) {
    const Value* v = Find(key);
    if (v == nullptr) return required ? Missing(key) : true;
    std::string text;
    if (!Text(*v, PathOf(key), text)) return false;
    // FromHex also refuses an empty string, so a member that is present yields at least one byte.
    if (!FromHex(text, out)) return errors_.Fail(PathOf(key), "expected an even number of hexadecimal digits");
    return true;
  }

  // Calls each(element, path) for every element of the array member.
  bool Array(const char* key, const std::function<bool(const Value&, const std::string&)>& each) {
    const Value* v = Find(key);
    if (v == nullptr) return true;
    if (!v->IsArray()) return errors_.Fail(PathOf(key), "expected an array");
    for (rapidjson::SizeType i = 0; i < v->Size(); ++i) {
      // The third element of "devices" in the root gets the path $.devices[2], and its id then
      // $.devices[2].id.
      if (!each((*v)[i], PathOf(key) + "[" + std::to_string(i) + "]")) return false;
    }
    return true;
  }

  // Does not mark the name as seen, so a reader that finds a member this way must still fetch it,
  // or Finish calls it unknown.
  bool Has(const char* key) {
    if (!valid_) return false;
    return value_.HasMember(key);
  }

  // Must come after all reads of the object, since it compares the members with the names asked
  // for until then. The result covers the whole run: it is false if anything failed earlier, even
  // in another object.
  bool Finish() {
    if (!valid_) return false;
    std::set<std::string> names;
    for (const auto& m : value_.GetObject()) {
      // Taken with its length, so a name with a NUL inside is not cut down to a known one.
      const std::string name(m.name.GetString(), m.name.GetStringLength());
      if (!names.insert(name).second) return errors_.Fail(path_ + "." + name, "repeated member");
      if (seen_.count(name) == 0) return errors_.Fail(path_ + "." + name, "unknown member");
    }
    return errors_.ok();
  }

  // Checks any value, not just a member, so array elements that are plain strings use it too; the
  // caller supplies the path for the message.
  bool Text(const Value& v, const std::string& path, std::string& out) {
    if (!v.IsString()) return errors_.Fail(path, "expected a string");
    // The length is passed on so that a NUL stays in the text, where the next test can find it.
    out.assign(v.GetString(), v.GetStringLength());
    if (out.find('\0') != std::string::npos) return errors_.Fail(path, "a text may not hold a NUL character");
    // The parser refuses a lone high surrogate but keeps a lone low one
    // ("\udc00") as bytes that are no UTF-8: a document that holds them
    // could be written but not read back.
    if (HoldsSurrogate(out)) return errors_.Fail(path, "a text may not hold a lone surrogate");
    return true;
  }

 private:
  Errors& errors_;
  const Value& value_;
  std::string path_;
  bool valid_;
  std::set<std::string> seen_;
};

// Repeated keys within one list.
template <typename Key>
class Unique {
 public:
  Unique(Errors& errors, const char* what) : errors_(errors), what_(what) {}
  // The key is recorded as a side effect, so one call both tests it and reserves it. The path
  // should lead to the repeated key, as it becomes the start of the message.
  bool Add(const Key& key, const std::string& path) {
    if (!keys_.insert(key).second) return errors_.Fail(path, std::string("repeated ") + what_);
    return true;
  }
  // Lets a later member check that an id it refers to was defined; it is meaningful only after the
  // list of ids has been read.
  bool Contains(const Key& key) const { return keys_.count(key) != 0; }

 private:
  Errors& errors_;
  const char* what_;
  std::set<Key> keys_;
};

// Members are optional here, and absent ones keep the ProxyDoc defaults. Results are not tested
// one by one because Finish returns false after any failure.
bool ReadProxy(Errors& errors, const Value& value, const std::string& path, ProxyDoc& p) {
  Obj o(errors, value, path);
  o.Int("mode", p.mode, false, kInt16Min, kInt16Max);
  o.Int("source", p.source, false, kInt16Min, kInt16Max);
  o.Str("server", p.server, false);
  o.Int("port", p.port, false, 0, kUint16Max);
  o.Int("auth_type", p.authType, false);
  o.Bool("auth_required", p.authRequired, false);
  o.Str("username", p.username, false);
  o.OptStr("password", p.password);
  // Decoded into a local first, so the optional is set only when the digits were good.
  if (o.Has("password_sealed")) {
    std::vector<unsigned char> sealed;
    if (o.Hex("password_sealed", sealed, true)) p.passwordSealed = std::move(sealed);
  }
  // The test needs both members read before it; the error is placed on the sealed form.
  if (p.password && p.passwordSealed) errors.Fail(o.PathOf("password_sealed"), "give either password or password_sealed");
  o.Str("script", p.script, false);
  o.Int("browser", p.browser, false);
  return o.Finish();
}

bool ReadPolicy(Errors& errors, const Value& value, const std::string& path, PolicyDoc& p) {
  Obj o(errors, value, path);
  o.Int("id", p.id, true);
  o.Str("name", p.name, false);
  o.Bool("in_force", p.inForce, false);
  o.Bool("verify_clients", p.verifyClients, false);
  // Without a "proxy" member the policy keeps a default ProxyDoc. A failure inside is already in
  // errors, so the result can be dropped and o.Finish still fails.
  if (const Value* proxy = o.Find("proxy")) ReadProxy(errors, *proxy, o.PathOf("proxy"), p.proxy);
  return o.Finish();
}

bool ReadDevice(Errors& errors, const Value& value, const std::string& path, DeviceDoc& d) {
  Obj o(errors, value, path);
  o.Int("id", d.id, true);
  o.OptStr("uid", d.uid);
  o.Str("host_name", d.hostName, false);
  o.OptStr("display_name", d.displayName);
  o.OptStr("group_name", d.groupName);
  o.Int("allow_remote_connection", d.allowRemoteConnection, false, kInt16Min, kInt16Max);
  return o.Finish();
}

bool ReadPasswordHash(Errors& errors, const Value& value, const std::string& path, PasswordHash& h) {
  Obj o(errors, value, path);
  o.Int("iterations", h.iterations, true, 1, kInt32Max);
  // The length is tested only after decoding succeeded. The minimum of 8 bytes means 16 digits.
  if (o.Hex("salt", h.salt, true) && h.salt.size() < kMinSaltBytes) {
    errors.Fail(o.PathOf("salt"), "expected at least " + std::to_string(kMinSaltBytes) + " bytes");
  }
  // The length must match exactly: 62 or 66 digits decode well but give 31 or 33 bytes and are
  // refused.
  if (o.Hex("hash", h.hash, true) && h.hash.size() != kHashBytes) {
    errors.Fail(o.PathOf("hash"), "expected " + std::to_string(kHashBytes) + " bytes");
  }
  return o.Finish();
}

// Writes straight into doc: the account once it is complete, the devices one by one. After a
// failure doc may therefore hold part of the backup data.
bool ReadBackup(Errors& errors, const Value& value, const std::string& path, PolicyDocument& doc) {
  Obj o(errors, value, path);
  if (const Value* account = o.Find("account")) {
    BackupAccountDoc a;
    Obj ao(errors, *account, o.PathOf("account"));
    ao.Str("user", a.user, true);
    ao.OptStr("password", a.password);
    // Find marks the name as seen and yields the nested object in one step, where the clear
    // password is a plain optional text.
    if (const Value* hash = ao.Find("password_hash")) {
      PasswordHash h;
      if (ReadPasswordHash(errors, *hash, ao.PathOf("password_hash"), h)) a.passwordHash = std::move(h);
    }
    if (a.password && a.passwordHash) errors.Fail(ao.PathOf("password_hash"), "give either password or password_hash");
    ao.Array("allowed_users", [&](const Value& v, const std::string& p) {
      std::string user;
      // The elements are strings and no members of ao, so only its text check is used, with the
      // path of the element.
      if (!ao.Text(v, p, user)) return false;
      a.allowedUsers.push_back(user);
      return true;
    });
    // The account is stored only after Finish, so one with an unknown member never reaches doc.
    if (ao.Finish()) doc.backupAccount = std::move(a);
  }
  Unique<int> ids(errors, "device_id");
  o.Array("devices", [&](const Value& v, const std::string& p) {
    BackupDeviceDoc d;
    Obj dev(errors, v, p);
    // The && keeps the default 0 out of ids when device_id is missing or wrong.
    dev.Int("device_id", d.deviceId, true) && ids.Add(d.deviceId, dev.PathOf("device_id"));
    dev.Str("name", d.name, true);
    dev.OptTime("last_backup", d.lastBackup);
    // Stored before Finish has judged the element; a failing one stays in doc, but the parse as a
    // whole then returns false.
    doc.backupDevices.push_back(std::move(d));
    return dev.Finish();
  });
  return o.Finish();
}

// Reads every member of the root object.
bool ReadDocument(Errors& errors, const Value& root, PolicyDocument& doc) {
  // "$" stands for the root, so paths in messages begin with it, as in $.account.id.
  Obj o(errors, root, "$");

  if (const Value* account = o.Find("account")) {
    AccountDoc a;
    Obj ao(errors, *account, o.PathOf("account"));
    ao.Int("id", a.id, true);
    ao.Str("name", a.name, false);
    if (ao.Finish()) doc.account = std::move(a);
  }

  Unique<int> policyIds(errors, "policy id");
  int inForce = 0;
  o.Array("policies", [&](const Value& v, const std::string& p) {
    PolicyDoc policy;
    // ReadPolicy has its own Obj, so the path of the id is put together here. The policy is added
    // to doc only after this and the next test.
    if (!ReadPolicy(errors, v, p, policy) || !policyIds.Add(policy.id, p + ".id")) return false;
    // The counter grows only for policies in force: the first makes it 1 and passes, a second
    // makes it 2 and fails. A document with none in force is accepted.
    if (policy.inForce && ++inForce > 1) return errors.Fail(p + ".in_force", "only one policy can be in force");
    doc.policies.push_back(std::move(policy));
    return true;
  });

  Unique<int> deviceIds(errors, "device id");
  o.Array("devices", [&](const Value& v, const std::string& p) {
    DeviceDoc d;
    if (!ReadDevice(errors, v, p, d) || !deviceIds.Add(d.id, p + ".id")) return false;
    doc.devices.push_back(std::move(d));
    return true;
  });
  // The three members share one rule, so each name is paired with the field it fills. This has to
  // follow the device list, which fills deviceIds.
  for (const auto& [key, target] : {std::pair<const char*, std::optional<int>*>{"this_device", &doc.thisDevice},
                                    {"master_agent", &doc.masterAgent},
                                    {"other_agent", &doc.otherAgent}}) {
    // OptInt also returns true for an absent member, hence the test of *target before it is
    // dereferenced. With devices 1 and 2, a this_device of 3 is refused.
    if (o.OptInt(key, *target) && *target && !deviceIds.Contains(**target)) {
      errors.Fail(o.PathOf(key), "names no device of the document");
    }
  }

  Unique<int> serviceIds(errors, "service id");
  o.Array("services", [&](const Value& v, const std::string& p) {
    ServiceDoc s;
    Obj so(errors, v, p);
    so.Int("id", s.id, true) && serviceIds.Add(s.id, so.PathOf("id"));
    so.Str("name", s.name, false);
    // Unlike the name, both flags must be given; there is no silent default for a service's state.
    so.Bool("installed", s.installed, true);
    so.Bool("enabled", s.enabled, true);
    doc.services.push_back(std::move(s));
    return so.Finish();
  });

  // The key is the pair, so two services may use the same setting name, but one service may not
  // use it twice.
  Unique<std::pair<int, std::string>> configNames(errors, "service and name");
  o.Array("service_configuration", [&](const Value& v, const std::string& p) {
    ServiceConfigDoc c;
    Obj co(errors, v, p);
    co.Int("service", c.serviceId, true);
    co.Str("name", c.name, true) && configNames.Add({c.serviceId, c.name}, co.PathOf("name"));
    co.Str("value", c.value, true);
    doc.serviceConfiguration.push_back(std::move(c));
    return co.Finish();
  });

  Unique<int> globalIds(errors, "configuration id");
  o.Array("global_configuration", [&](const Value& v, const std::string& p) {
    GlobalConfigDoc c;
    Obj co(errors, v, p);
    co.Int("id", c.id, true) && globalIds.Add(c.id, co.PathOf("id"));
    co.Str("value", c.value, true);
    doc.globalConfiguration.push_back(std::move(c));
    return co.Finish();
  });

  // The range starts at 1, so 0 is refused; leaving the member out is the way to have no locale.
  o.OptInt("locale_id", doc.localeId, 1, kInt32Max);
  o.Bool("support_display_available", doc.supportDisplayAvailable, false);

  if (const Value* remote = o.Find("remote_control")) {
    // Filled locally and stored only after Finish, so the optional in doc stays empty for a faulty
    // object. The text may be left out, the limit may not, though it can be 0.
    RemoteControlDoc r;
    Obj ro(errors, *remote, o.PathOf("remote_control"));
    ro.OptStr("text", r.text);
    ro.Int("time_limit_seconds", r.timeLimitSeconds, true, 0, kInt32Max);
    if (ro.Finish()) doc.remoteControl = std::move(r);
  }

  if (const Value* restart = o.Find("restart_policy")) {
    RestartPolicyDoc r;
    Obj ro(errors, *restart, o.PathOf("restart_policy"));
    ro.Int("mode", r.mode, true);
    // Minutes and seconds are bounded separately at 65535 and not normalized: 0 minutes and 90
    // seconds is accepted as it stands.
    ro.Int("minutes", r.minutes, true, 0, kUint16Max);
    ro.Int("seconds", r.seconds, true, 0, kUint16Max);
    if (ro.Finish()) doc.restartPolicy = r;
  }

  Unique<int> subserviceIds(errors, "subservice id");
  o.Array("subservice_versions", [&](const Value& v, const std::string& p) {
    SubserviceVersionDoc s;
    Obj so(errors, v, p);
    so.Int("id", s.id, true) && subserviceIds.Add(s.id, so.PathOf("id"));
    so.Int("major", s.major, true);
    so.Int("minor", s.minor, true);
    so.Int("build", s.build, true);
    // An absent revision or patch reads as 0. The writer puts out both, so the short form comes
    // back from a dump with two explicit zeros.
    so.Int("revision", s.revision, false);
    so.Int("patch", s.patch, false);
    so.OptTime("date", s.date);
    doc.subserviceVersions.push_back(std::move(s));
    return so.Finish();
  });

  Unique<int> ruleIds(errors, "alert rule id");
  o.Array("alert_rules", [&](const Value& v, const std::string& p) {
    AlertRuleDoc r;
    Obj ro(errors, v, p);
    // The service re-checks a rule on timer 100 + id, which must stay above 100.
    ro.Int("id", r.id, true, 1, kInt32Max) && ruleIds.Add(r.id, ro.PathOf("id"));
    ro.Str("name", r.name, false);
    ro.Int("event_type_id", r.eventTypeId, true, kInt16Min, kInt16Max);
    // A rule re-arms after its suppression interval: zero would spin.
    ro.Int("suppression_minutes", r.suppressionMinutes, true, 1, kInt32Max);
    // Zero is allowed here, unlike for the suppression interval above.
    ro.Int("time_window_minutes", r.timeWindowMinutes, true, 0, kInt32Max);
    ro.OptStr("monitored_categories", r.monitoredCategories);
    ro.Bool("auto_acknowledge", r.autoAcknowledge, false);
    doc.alertRules.push_back(std::move(r));
    return ro.Finish();
  });

  o.Array("alert_log", [&](const Value& v, const std::string& p) {
    AlertLogDoc a;
    Obj ao(errors, v, p);
    // ruleIds was filled by the block above. The lookup runs only for an id that was read, so a
    // missing rule_id is reported as missing and not as an unknown rule.
    if (ao.Int("rule_id", a.ruleId, true) && !ruleIds.Contains(a.ruleId)) {
      errors.Fail(ao.PathOf("rule_id"), "names no alert rule of the document");
    }
    ao.Str("text", a.text, false);
    ao.Time("time", a.time, true);
    ao.OptInt("device_id", a.deviceId);
    doc.alertLog.push_back(std::move(a));
    return ao.Finish();
  });

  if (const Value* scan = o.Find("last_scan")) {
    ScanSummaryDoc s;
    Obj so(errors, *scan, o.PathOf("last_scan"));
    so.Time("time", s.time, true);
    // Infections default to 0 when left out, while the time of the scan is required.
    so.Int("infections", s.infections, false, 0, kInt32Max);
    if (so.Finish()) doc.lastScan = s;
  }

  o.Array("auth_log", [&](const Value& v, const std::string& p) {
    AuthLogDoc a;
    Obj ao(errors, v, p);
    ao.Int("type", a.type, true);
    ao.Time("time", a.time, true);
    ao.Str("text", a.text, false);
    doc.authLog.push_back(std::move(a));
    return ao.Finish();
  });

  Unique<std::string> loginUsers(errors, "user");
  o.Array("login_details", [&](const Value& v, const std::string& p) {
    LoginDetailDoc l;
    Obj lo(errors, v, p);
    // A user may have one entry only, since two would give two browser paths for the same name.
    lo.Str("user", l.user, true) && loginUsers.Add(l.user, lo.PathOf("user"));
    lo.Str("browser_path", l.browserPath, true);
    doc.loginDetails.push_back(std::move(l));
    return lo.Finish();
  });

  // The result is dropped because a failure stays in errors and makes the Finish at the end return
  // false.
  if (const Value* backup = o.Find("online_backup")) ReadBackup(errors, *backup, o.PathOf("online_backup"), doc);

  o.Array("remote_sessions", [&](const Value& v, const std::string& p) {
    std::string descriptor;
    // The elements are plain strings, so there is no Obj for them; the order of the list is kept
    // and repeats are allowed.
    if (!o.Text(v, p, descriptor)) return false;
    doc.remoteSessions.push_back(std::move(descriptor));
    return true;
  });

  // Each name the root may have must have been asked for above by now. A new root member therefore
  // needs a read in this function before any document can use it.
  return o.Finish();
}

// --- writing

using Writer = rapidjson::PrettyWriter<rapidjson::StringBuffer>;

// These helpers write the key and its value together, as the writer expects the two in turn inside
// an object. The length is passed so that the text is not measured up to a NUL.
void Str(Writer& w, const char* key, const std::string& value) {
  w.Key(key);
  w.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
}
void Int(Writer& w, const char* key, int value) {
  w.Key(key);
  w.Int(value);
}
void Bool(Writer& w, const char* key, bool value) {
  w.Key(key);
  w.Bool(value);
}
void Time(Writer& w, const char* key, std::int64_t value) {
  // An empty result means the time has no calendar form. It is then written as a plain integer,
  // which Obj::Time accepts as well.
  const std::string text = FormatUtcText(value);
  if (text.empty()) {
    w.Key(key);
    w.Int64(value);
  } else {
    Str(w, key, text);
  }
}

void WriteProxy(Writer& w, const ProxyDoc& p) {
  w.StartObject();
  Int(w, "mode", p.mode);
  Int(w, "source", p.source);
  Str(w, "server", p.server);
  Int(w, "port", p.port);
  Int(w, "auth_type", p.authType);
  Bool(w, "auth_required", p.authRequired);
  Str(w, "username", p.username);
  // Optional members are left out rather than written as null, because the reader takes null as a
  // value of the wrong type.
  if (p.password) Str(w, "password", *p.password);
  if (p.passwordSealed) Str(w, "password_sealed", ToHex(*p.passwordSealed));
  Str(w, "script", p.script);
  Int(w, "browser", p.browser);
  w.EndObject();
}

// Writes the object that ReadBackup reads. Without an account the member is missing, but "devices"
// is there even if empty, so the result is a valid object for any content.
void WriteBackup(Writer& w, const PolicyDocument& doc) {
  w.StartObject();
  if (const auto& a = doc.backupAccount) {
    w.Key("account");
    w.StartObject();
    Str(w, "user", a->user);
    if (a->password) Str(w, "password", *a->password);
    if (const auto& h = a->passwordHash) {
      w.Key("password_hash");
      w.StartObject();
      Int(w, "iterations", h->iterations);
      Str(w, "salt", ToHex(h->salt));
      Str(w, "hash", ToHex(h->hash));
      w.EndObject();
    }
    w.Key("allowed_users");
    w.StartArray();
    // Strings go into the array directly; List would wrap each element in an object.
    for (const auto& user : a->allowedUsers) w.String(user.data(), static_cast<rapidjson::SizeType>(user.size()));
    w.EndArray();
    w.EndObject();
  }
  w.Key("devices");
  w.StartArray();
  // The devices stand beside the account and not inside it, so they are written even when there is
  // no account.
  for (const auto& d : doc.backupDevices) {
    w.StartObject();
    Int(w, "device_id", d.deviceId);
    Str(w, "name", d.name);
    if (d.lastBackup) Time(w, "last_backup", *d.lastBackup);
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
}

// Writes the braces around each item, so writeOne must write only members and leave no object or
// array open. An empty vector gives the key with an empty array.
template <typename T, typename F>
void List(Writer& w, const char* key, const std::vector<T>& items, F writeOne) {
  w.Key(key);
  w.StartArray();
  for (const auto& item : items) {
    w.StartObject();
    writeOne(item);
    w.EndObject();
  }
  w.EndArray();
}

}  // namespace

// On false, error names the first problem and doc may be partly filled, so it should not be used.
bool ParsePolicyDocument(std::string_view json, PolicyDocument& doc, std::string& error) {
  // Resets doc first, so nothing from an earlier parse shows through where the text leaves a
  // member out.
  doc = PolicyDocument();
  Errors errors(error);
  rapidjson::Document root;
  // Encoding validation refuses bytes that are not UTF-8. The iterative parser keeps its own
  // stack, so deeply nested input does not use up the call stack. The length is passed because a
  // string_view need not end in a NUL.
  root.Parse<rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag>(json.data(), json.size());
  if (root.HasParseError()) {
    // The offset counts from the start of the text, so an error at the very first byte is reported
    // as offset 0.
    return errors.Fail("$", std::string("not JSON at offset ") + std::to_string(root.GetErrorOffset()) + ": " +
                                rapidjson::GetParseError_En(root.GetParseError()));
  }
  return ReadDocument(errors, root, doc) && errors.ok();
}

// Puts members out in a fixed order, so equal documents give equal text. Lists are written even
// when empty and optionals only when set. Nothing is checked here: a value outside the reader's
// limits is written as it is and refused only when it is read back.
std::string WritePolicyDocument(const PolicyDocument& doc) {
  rapidjson::StringBuffer buffer;
  Writer w(buffer);
  w.SetIndent(' ', 2);
  w.StartObject();
  if (doc.account) {
    w.Key("account");
    w.StartObject();
    Int(w, "id", doc.account->id);
    Str(w, "name", doc.account->name);
    w.EndObject();
  }
  List(w, "policies", doc.policies, [&](const PolicyDoc& p) {
    Int(w, "id", p.id);
    Str(w, "name", p.name);
    Bool(w, "in_force", p.inForce);
    Bool(w, "verify_clients", p.verifyClients);
    // The proxy is a plain field of the policy, so it is written for each one, even if it holds
    // just the defaults.
    w.Key("proxy");
    WriteProxy(w, p.proxy);
  });
  List(w, "devices", doc.devices, [&](const DeviceDoc& d) {
    Int(w, "id", d.id);
    if (d.uid) Str(w, "uid", *d.uid);
    Str(w, "host_name", d.hostName);
    if (d.displayName) Str(w, "display_name", *d.displayName);
    if (d.groupName) Str(w, "group_name", *d.groupName);
    Int(w, "allow_remote_connection", d.allowRemoteConnection);
  });
  // An absent id must stay absent: a 0 in its place would be looked up among the devices.
  if (doc.thisDevice) Int(w, "this_device", *doc.thisDevice);
  if (doc.masterAgent) Int(w, "master_agent", *doc.masterAgent);
  if (doc.otherAgent) Int(w, "other_agent", *doc.otherAgent);
  List(w, "services", doc.services, [&](const ServiceDoc& s) {
    Int(w, "id", s.id);
    Str(w, "name", s.name);
    Bool(w, "installed", s.installed);
    Bool(w, "enabled", s.enabled);
  });
  List(w, "service_configuration", doc.serviceConfiguration, [&](const ServiceConfigDoc& c) {
    Int(w, "service", c.serviceId);
    Str(w, "name", c.name);
    Str(w, "value", c.value);
  });
  List(w, "global_configuration", doc.globalConfiguration, [&](const GlobalConfigDoc& c) {
    Int(w, "id", c.id);
    Str(w, "value", c.value);
  });
  if (doc.localeId) Int(w, "locale_id", *doc.localeId);
  Bool(w, "support_display_available", doc.supportDisplayAvailable);
  if (doc.remoteControl) {
    w.Key("remote_control");
    w.StartObject();
    // An empty text and no text are different values; only the second drops the member.
    if (doc.remoteControl->text) Str(w, "text", *doc.remoteControl->text);
    Int(w, "time_limit_seconds", doc.remoteControl->timeLimitSeconds);
    w.EndObject();
  }
  if (doc.restartPolicy) {
    w.Key("restart_policy");
    w.StartObject();
    Int(w, "mode", doc.restartPolicy->mode);
    Int(w, "minutes", doc.restartPolicy->minutes);
    Int(w, "seconds", doc.restartPolicy->seconds);
    w.EndObject();
  }
  List(w, "subservice_versions", doc.subserviceVersions, [&](const SubserviceVersionDoc& s) {
    Int(w, "id", s.id);
    Int(w, "major", s.major);
    Int(w, "minor", s.minor);
    Int(w, "build", s.build);
    Int(w, "revision", s.revision);
    Int(w, "patch", s.patch);
    // Goes through Time, so a date without a calendar form is still kept, as a number.
    if (s.date) Time(w, "date", *s.date);
  });
  List(w, "alert_rules", doc.alertRules, [&](const AlertRuleDoc& r) {
    Int(w, "id", r.id);
    Str(w, "name", r.name);
    Int(w, "event_type_id", r.eventTypeId);
    Int(w, "suppression_minutes", r.suppressionMinutes);
    Int(w, "time_window_minutes", r.timeWindowMinutes);
    if (r.monitoredCategories) Str(w, "monitored_categories", *r.monitoredCategories);
    Bool(w, "auto_acknowledge", r.autoAcknowledge);
  });
  List(w, "alert_log", doc.alertLog, [&](const AlertLogDoc& a) {
    Int(w, "rule_id", a.ruleId);
    Str(w, "text", a.text);
    Time(w, "time", a.time);
    // Left out for an entry without a device, which reads back as an empty optional.
    if (a.deviceId) Int(w, "device_id", *a.deviceId);
  });
  if (doc.lastScan) {
    w.Key("last_scan");
    w.StartObject();
    Time(w, "time", doc.lastScan->time);
    Int(w, "infections", doc.lastScan->infections);
    w.EndObject();
  }
  List(w, "auth_log", doc.authLog, [&](const AuthLogDoc& a) {
    Int(w, "type", a.type);
    Time(w, "time", a.time);
    Str(w, "text", a.text);
  });
  List(w, "login_details", doc.loginDetails, [&](const LoginDetailDoc& l) {
    Str(w, "user", l.user);
    Str(w, "browser_path", l.browserPath);
  });
  // Written without a condition; an object with only an empty device list reads back as no account
  // and no devices.
  w.Key("online_backup");
  WriteBackup(w, doc);
  w.Key("remote_sessions");
  w.StartArray();
  for (const auto& s : doc.remoteSessions) w.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
  w.EndArray();
  w.EndObject();
  // Copied with its size while buffer is still alive; the newline ends the last line and is plain
  // white space to the parser.
  return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

}  // namespace rulestore
