/*
 * Checks the security attributes that CSecAttrib supplies for mutexes, events and file mappings.
 * CreateEachKind makes one named object of each kind with them, and the cases read the security
 * back from the live handles, so they see what the system applied and not just what was asked for.
 * One case walks the access list entry by entry; the other compares the integrity label, first in
 * the descriptor and then on the objects.
 */
#include "common/sec_attrib.h"

#include "common/win/unique_handle.h"
#include "tests/support/win_test_support.h"

#include <aclapi.h>
#include <sddl.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace engb;
using namespace engb::test;
using Kind = CSecAttrib::Kind;

namespace {

// One object together with the rights its access list should grant. The handle closes with the
// struct, so the object lasts as long as the vector that holds it.
struct Created {
  const char* what;
  Kind kind;
  unique_handle object;
  DWORD userRights;  // what Authenticated Users may do, and no more
  DWORD allAccess;   // the kind's full access, as GENERIC_ALL maps to it
};

std::vector<Created> CreateEachKind() {
  // Mutexes, events and mappings share one namespace, so each kind needs a name of its own. The
  // attributes count only when an object is created: if the name already existed, the call would
  // open that object with its old security.
  std::vector<Created> objects;
  objects.push_back({"mutex", Kind::Mutex,
                     unique_handle(::CreateMutexExW(CSecAttrib::Shared(Kind::Mutex).get(),
                                                    L"Global\\engb-test-secattrib-mutex", 0, MUTEX_ALL_ACCESS)),
                     SYNCHRONIZE | MUTEX_MODIFY_STATE, MUTEX_ALL_ACCESS});
  objects.push_back({"event", Kind::Event,
                     unique_handle(::CreateEventExW(CSecAttrib::Shared(Kind::Event).get(),
                                                    L"Global\\engb-test-secattrib-event", 0, EVENT_ALL_ACCESS)),
                     SYNCHRONIZE | EVENT_MODIFY_STATE, EVENT_ALL_ACCESS});
  // The invalid file handle asks for a mapping backed by the paging file, so no file on disk is
  // involved.
  objects.push_back({"mapping", Kind::FileMapping,
                     unique_handle(::CreateFileMappingW(INVALID_HANDLE_VALUE,
                                                        CSecAttrib::Shared(Kind::FileMapping).get(), PAGE_READWRITE,
                                                        0, 4096, L"Global\\engb-test-secattrib-mapping")),
                     FILE_MAP_READ | FILE_MAP_WRITE, FILE_MAP_ALL_ACCESS});
  return objects;
}

// The result points into the caller's buffer, which has to outlive it; null means that the SID
// could not be made.
PSID WellKnown(WELL_KNOWN_SID_TYPE type, BYTE (&buffer)[SECURITY_MAX_SID_SIZE]) {
  DWORD size = sizeof buffer;
  return ::CreateWellKnownSid(type, nullptr, buffer, &size) ? buffer : nullptr;
}

TEST(SecAttrib, ObjectsCarryTheNarrowAccessList) {
  BYTE system[SECURITY_MAX_SID_SIZE], admins[SECURITY_MAX_SID_SIZE], users[SECURITY_MAX_SID_SIZE];
  const PSID systemSid = WellKnown(WinLocalSystemSid, system);
  const PSID adminsSid = WellKnown(WinBuiltinAdministratorsSid, admins);
  const PSID usersSid = WellKnown(WinAuthenticatedUserSid, users);

  for (auto& created : CreateEachKind()) {
    SCOPED_TRACE(created.what);
    ASSERT_TRUE(created.object);

    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR raw = nullptr;
    // The list is not a copy: dacl points into the descriptor returned in raw. Only the descriptor
    // is freed, with LocalFree, and not before the last entry has been read.
    ASSERT_EQ(::GetSecurityInfo(created.object.get(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                nullptr, &dacl, nullptr, &raw),
              ERROR_SUCCESS);
    unique_hlocal descriptor(raw);
    ASSERT_NE(dacl, nullptr) << "a NULL DACL would give everyone full control";

    LPWSTR text = nullptr;
    ASSERT_TRUE(::ConvertSecurityDescriptorToStringSecurityDescriptorW(raw, SDDL_REVISION_1,
                                                                      DACL_SECURITY_INFORMATION, &text, nullptr));
    unique_hlocal textOwner(text);
    const std::string sddl = Utf8(text);

    bool sawSystem = false, sawAdmins = false, sawUsers = false;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
      void* ace = nullptr;
      ASSERT_TRUE(::GetAce(dacl, i, &ace));
      auto* header = static_cast<ACE_HEADER*>(ace);
      // The type is checked before the cast, since the layout of an entry depends on it.
      ASSERT_EQ(header->AceType, ACCESS_ALLOWED_ACE_TYPE) << sddl;
      auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
      // The SID lies inside the entry itself, and SidStart is merely its first DWORD, so its
      // address serves as the SID pointer.
      PSID sid = &allowed->SidStart;
      if (::EqualSid(sid, systemSid) || ::EqualSid(sid, adminsSid)) {
        (::EqualSid(sid, systemSid) ? sawSystem : sawAdmins) = true;
        // The system may store GENERIC_ALL as the specific rights it maps to for the kind of
        // object, so either form is accepted.
        EXPECT_TRUE(allowed->Mask == GENERIC_ALL || allowed->Mask == created.allAccess) << sddl;
      } else if (::EqualSid(sid, usersSid)) {
        sawUsers = true;
        // Compared for equality, so an additional right fails just as a missing one does.
        EXPECT_EQ(allowed->Mask, created.userRights) << sddl;
        EXPECT_EQ(allowed->Mask & (DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_ALL | GENERIC_WRITE), 0u) << sddl;
      } else {
        ADD_FAILURE() << "unexpected entry in " << sddl;
      }
    }
    // An empty list would pass the loop without a single check; requiring all three entries rules
    // that out.
    EXPECT_TRUE(sawSystem && sawAdmins && sawUsers) << sddl;
  }
}

// The mandatory label of a descriptor as "<level sid>/<policy>", or "" without one.
std::string Label(PSECURITY_DESCRIPTOR descriptor) {
  BOOL present = FALSE, defaulted = FALSE;
  PACL sacl = nullptr;
  // A descriptor without a system list, or with a null one, has no label; a failed call is treated
  // the same way.
  if (!::GetSecurityDescriptorSacl(descriptor, &present, &sacl, &defaulted) || !present || sacl == nullptr) {
    return "";
  }
  for (DWORD i = 0; i < sacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!::GetAce(sacl, i, &ace)) continue;
    // A system list can also hold audit entries, so those are passed over until the first label is
    // found.
    if (static_cast<ACE_HEADER*>(ace)->AceType != SYSTEM_MANDATORY_LABEL_ACE_TYPE) continue;
    auto* label = static_cast<SYSTEM_MANDATORY_LABEL_ACE*>(ace);
    LPWSTR sid = nullptr;
    if (!::ConvertSidToStringSidW(&label->SidStart, &sid)) return "<bad sid>";
    unique_hlocal owner(sid);
    // For a label entry the mask holds the policy bits, not access rights. The string is built
    // before owner frees the SID text.
    return Utf8(sid) + "/" + std::to_string(label->Mask);
  }
  return "";
}

// Low mandatory level, no write-up.
const std::string kLowNoWriteUp = "S-1-16-4096/" + std::to_string(SYSTEM_MANDATORY_LABEL_NO_WRITE_UP);

TEST(SecAttrib, LowIntegrityLabelIsPartOfTheDescriptor) {
  for (const Kind kind : {Kind::Mutex, Kind::Event, Kind::FileMapping}) {
    // The descriptor is checked before any object is made, so this half also counts where the
    // system does not keep labels.
    CSecAttrib& attributes = CSecAttrib::Shared(kind);
    ASSERT_TRUE(attributes.HasLabel());
    EXPECT_EQ(Label(attributes.get()->lpSecurityDescriptor), kLowNoWriteUp);
  }
  for (auto& created : CreateEachKind()) {
    SCOPED_TRACE(created.what);
    PSECURITY_DESCRIPTOR raw = nullptr;
    // Reading the label this way needs no special privilege, unlike reading the audit entries of
    // the same list.
    ASSERT_EQ(::GetSecurityInfo(created.object.get(), SE_KERNEL_OBJECT, LABEL_SECURITY_INFORMATION, nullptr,
                                nullptr, nullptr, nullptr, &raw),
              ERROR_SUCCESS);
    unique_hlocal descriptor(raw);
    const std::string label = Label(raw);
    // Only a missing label is excused under Wine; a wrong one still fails below. The skip ends the
    // whole case at the first such object.
    if (label.empty() && RunningUnderWine()) {
      GTEST_SKIP() << "Wine keeps no mandatory integrity label on kernel objects; the descriptor handed to "
                      "the create call carries it (checked above)";
    }
    EXPECT_EQ(label, kLowNoWriteUp);
  }
}

}  // namespace
