// The JSON form of a PolicyDocument (the seeding tool's file format, see the
// README for every member).
//
// Reading is strict: an unknown member, a value of the wrong type or out of
// range, a bad time text, a repeated id or a reference to a device or rule
// that the document does not hold is an error naming the member's path
// ("$.alert_rules[1].event_type_id: ..."). Writing gives the same form back,
// so writing what was read reads again to the same document.
#pragma once

#include "outside/rulestore/core/policy_document.h"

#include <string>
#include <string_view>

namespace rulestore {

// False with error set when the text is not a valid document; doc is then
// unspecified.
bool ParsePolicyDocument(std::string_view json, PolicyDocument& doc, std::string& error);

// The document as indented JSON text, ending with a newline.
std::string WritePolicyDocument(const PolicyDocument& doc);

}  // namespace rulestore
