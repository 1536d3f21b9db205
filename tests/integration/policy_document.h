// The example managed device (tests/data/device.json) as a document that a
// test adjusts before loading it: the bridge's tests run with the client
// check off, because Wine's TCP tables name no owning process.
#pragma once

#include <rapidjson/document.h>

#include <string>

namespace engb::test {

class PolicyDocument {
 public:
  PolicyDocument();  // the example device, client check off

  // The alert rule with this id; the document asserts it exists.
  rapidjson::Value& Rule(int id);
  void SetRestartPolicy(int mode, int minutes, int seconds);
  void ClearAlertLog();
  // Adds an alert-log entry for a rule (time as ISO 8601 UTC).
  void AddAlertLog(int ruleId, const std::string& text, const std::string& time);
  void RemoveLastScan();
  void SetMasterAgent(int deviceId);  // 0: none
  void SetHostName(int deviceId, const std::string& hostName);
  void SetAvServiceEnabled(bool enabled);

  rapidjson::Document& json() { return document_; }
  std::string Text() const;

 private:
  rapidjson::Document document_;
};

}  // namespace engb::test
