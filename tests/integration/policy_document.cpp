/*
 * Reads the example device from device.json beside the test binaries, lets a test change it in
 * memory and writes it out again as JSON text. Changes have no effect elsewhere until that text is
 * loaded into the policy database. The setters index members that the example must already
 * contain, because RapidJSON's operator[] does not add missing ones.
 */
#include "tests/integration/policy_document.h"

#include "tests/support/win_test_support.h"

#include <gtest/gtest.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace engb::test {

PolicyDocument::PolicyDocument() {
  document_.Parse(ReadFile(BinDir() + L"device.json").c_str());
  EXPECT_TRUE(document_.IsObject()) << "device.json beside the tests";
  for (auto& policy : document_["policies"].GetArray()) policy["verify_clients"] = false;
}

// The reference points into the document, so assigning through it edits the rule in place. For an
// unknown id the test is marked as failed and the first rule is returned, since a reference has to
// refer to something.
rapidjson::Value& PolicyDocument::Rule(int id) {
  for (auto& rule : document_["alert_rules"].GetArray()) {
    if (rule["id"].GetInt() == id) return rule;
  }
  ADD_FAILURE() << "no alert rule " << id;
  return document_["alert_rules"][0];
}

void PolicyDocument::SetRestartPolicy(int mode, int minutes, int seconds) {
  auto& policy = document_["restart_policy"];
  policy["mode"] = mode;
  policy["minutes"] = minutes;
  policy["seconds"] = seconds;
}

void PolicyDocument::ClearAlertLog() { document_["alert_log"].Clear(); }

// Both strings are copied into the document's allocator, so the arguments need not outlive the
// call. PushBack moves the entry into the array.
void PolicyDocument::AddAlertLog(int ruleId, const std::string& text, const std::string& time) {
  auto& allocator = document_.GetAllocator();
  rapidjson::Value entry(rapidjson::kObjectType);
  entry.AddMember("rule_id", ruleId, allocator);
  entry.AddMember("text", rapidjson::Value(text.c_str(), allocator), allocator);
  entry.AddMember("time", rapidjson::Value(time.c_str(), allocator), allocator);
  document_["alert_log"].PushBack(entry, allocator);
}

void PolicyDocument::RemoveLastScan() { document_.RemoveMember("last_scan"); }

// No master agent is expressed by the member's absence, not by a zero.
void PolicyDocument::SetMasterAgent(int deviceId) {
  if (deviceId == 0) {
    document_.RemoveMember("master_agent");
  } else {
    document_["master_agent"] = deviceId;
  }
}

// An id that matches no device changes nothing and reports nothing.
void PolicyDocument::SetHostName(int deviceId, const std::string& hostName) {
  for (auto& device : document_["devices"].GetArray()) {
    if (device["id"].GetInt() == deviceId) {
      device["host_name"].SetString(hostName.c_str(), document_.GetAllocator());
    }
  }
}

void PolicyDocument::SetAvServiceEnabled(bool enabled) {
  for (auto& service : document_["services"].GetArray()) {
    if (service["id"].GetInt() == 1) service["enabled"] = enabled;
  }
}

std::string PolicyDocument::Text() const {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  document_.Accept(writer);
  return buffer.GetString();
}

}  // namespace engb::test
