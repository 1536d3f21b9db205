// Security attributes for the named kernel objects that processes of other
// accounts, sessions and integrity levels open (the log mutex, the shared
// memory blocks and their mutexes, the events the service signals).
//
// The descriptor grants LocalSystem and Administrators full control and
// Authenticated Users only the rights the kind of object needs to be used
// (never DELETE, WRITE_DAC or WRITE_OWNER), and carries a low mandatory
// integrity label (no-write-up) so that low-integrity processes can use the
// objects as well. Callers that open an existing object ask for the same
// limited rights (CreateMutexExW, OpenFileMappingW with read and write).
//
// Objects are immutable after construction; Shared() hands out one instance
// per kind for the life of the process.
#pragma once

#include <windows.h>

#include <string>

class CSecAttrib {
 public:
  enum class Kind { Mutex, Event, FileMapping };

  explicit CSecAttrib(Kind kind);
  virtual ~CSecAttrib();
  CSecAttrib(const CSecAttrib&) = delete;
  CSecAttrib& operator=(const CSecAttrib&) = delete;

  // What callers pass to CreateMutexExW, CreateFileMappingW and the like.
  SECURITY_ATTRIBUTES* get() { return &attributes_; }

  // True when the descriptor carries the integrity label; false when the
  // system refused the label and only the access list applies.
  bool HasLabel() const { return labelled_; }

  // The descriptor in SDDL, with and without the label.
  static std::wstring Sddl(Kind kind, bool withLabel = true);

  // The rights of Authenticated Users on that kind of object; also the
  // rights to ask for when opening an existing one.
  static DWORD UserRights(Kind kind);

  static CSecAttrib& Shared(Kind kind);

 private:
  SECURITY_ATTRIBUTES attributes_{};
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;  // LocalAlloc'ed by the conversion
  bool labelled_ = false;
};
