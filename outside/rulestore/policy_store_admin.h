// The seeding tool's access to Rulestore.dll: replace the whole content of
// the policy database with a document, or read it all back. Not part of the
// interface the programs use. The same access code, settings and locking
// apply as for CPolicyDB.
#pragma once

#include "common/outside/rulestore.h"
#include "outside/rulestore/core/policy_document.h"

#include <string>

class RULESTORE_API CPolicyStoreAdmin {
 public:
  // Replaces everything in one transaction: readers see the old content or
  // the new one, never a mix. Clear passwords are stored sealed (the proxy
  // password) or hashed (the online-backup password). On failure nothing
  // changes and error says why.
  static bool Load(const char* accessCode, const rulestore::PolicyDocument& doc, std::string& error);

  // Reads everything in one read transaction. Secrets come back sealed or
  // hashed, never in clear.
  static bool Dump(const char* accessCode, rulestore::PolicyDocument& doc, std::string& error);
};
