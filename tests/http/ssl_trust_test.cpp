// TLS trust of the HTTP client: the Windows system stores of the test's
// prefix, the ignore flag, the CA file and CRL the utility library names,
// and the once-per-process certificate list.
#include "common/http/http_request.h"
#include "common/install_locations.h"
#include "outside/corekit/settings.h"
#include "tests/support/log_capture.h"
#include "tests/http/stub_server.h"
#include "tests/http/system_store.h"
#include "tests/http/test_pki.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace engb::test;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::SizeIs;

namespace {

// Covers the stub by host name and by address; its URL uses localhost.
constexpr char kServerNames[] = "DNS:localhost,IP:127.0.0.1";

// The authorities are placed into the stores before any test runs: the
// certificate list is built by the process's first TLS connection and kept.
//   root          in "ROOT"
//   intermediate  in "CA", issued by a root that no store holds
class TrustedAuthorities : public testing::Environment {
 public:
  // hiddenRoot has to exist before the intermediate, which it signs. Only the root and the
  // intermediate go into stores.
  void SetUp() override {
    root = MakeAuthority("engb test root");
    hiddenRoot = MakeAuthority("engb test root outside the stores");
    intermediate = MakeAuthority("engb test intermediate", &hiddenRoot);
    rootEntry = std::make_unique<ScopedStoreCertificate>(L"ROOT", root.Der());
    intermediateEntry = std::make_unique<ScopedStoreCertificate>(L"CA", intermediate.Der());
  }
  // Drops the store entries while the test program is still in its orderly shutdown, rather than
  // leaving that to the environment's destruction.
  void TearDown() override {
    rootEntry.reset();
    intermediateEntry.reset();
  }

  Credential root, hiddenRoot, intermediate;
  std::unique_ptr<ScopedStoreCertificate> rootEntry, intermediateEntry;
};

// Registered during static initialization, so that SetUp runs ahead of the first test. GoogleTest
// owns and deletes the object; this pointer only borrows it.
TrustedAuthorities* const g_authorities =
    static_cast<TrustedAuthorities*>(testing::AddGlobalTestEnvironment(new TrustedAuthorities));

std::string Body(const HttpRequest& request) { return std::string(request.Response(), request.ResponseLength()); }

// Checks before each test that both authorities really are in the stores, so a store that refuses
// changes is reported as such and not as a trust failure of the client.
class TlsTrustTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(g_authorities->rootEntry->added()) << "cannot add to the ROOT store";
    ASSERT_TRUE(g_authorities->intermediateEntry->added()) << "cannot add to the CA store";
    ASSERT_TRUE(SystemStoreHolds(L"ROOT", g_authorities->root.Der()));
    ASSERT_TRUE(SystemStoreHolds(L"CA", g_authorities->intermediate.Der()));
  }
  LogCapture log_;
};

// 60 is CURLE_PEER_FAILED_VERIFICATION, followed by libcurl's text for it.
const std::string kRefused = "CInetHttp > WaitForConnect failed - 60 (SSL peer certificate or SSH remote key was not OK)";

TEST_F(TlsTrustTest, ServerCertificatesAreCheckedAgainstTheSystemStores) {
  const Credential byRoot = MakeServer(kServerNames, &g_authorities->root);
  // The issuer of this chain's authority is in no store, so the chain cannot be completed to a
  // root. It is accepted only if a certificate from "CA" counts as a trust anchor itself.
  const Credential byIntermediate = MakeServer(kServerNames, &g_authorities->intermediate);
  const Credential selfSigned = MakeServer(kServerNames);
  // The issuer is trusted here, but the URL says localhost, which this certificate does not name.
  const Credential otherName = MakeServer("DNS:elsewhere.invalid", &g_authorities->root);
  const struct {
    const char* name;
    const Credential& identity;
    bool trusted;
  } cases[] = {
      {"chains to a root in ROOT", byRoot, true},
      {"issued by an authority only in CA", byIntermediate, true},
      {"self-signed", selfSigned, false},
      {"trusted issuer, other host name", otherName, false},
  };
  for (const auto& c : cases) {
    auto server = StubServer::Https(c.identity);
    ASSERT_GT(server->port(), 0) << c.name;
    HttpRequest request;
    const bool opened = request.Connection().OpenConnection(server->Url().c_str());
    EXPECT_EQ(opened, c.trusted) << c.name << ": " << request.Connection().ErrorText();
    if (c.trusted) {
      ASSERT_EQ(request.Get("/gzip"), S_OK) << c.name << ": " << request.Error();
      EXPECT_TRUE(Body(request) == GzippedText()) << c.name;
    } else {
      // An unknown issuer and a wrong host name end in the same error code.
      EXPECT_EQ(request.Connection().ErrorCode(), CURLE_PEER_FAILED_VERIFICATION) << c.name;
      EXPECT_EQ(request.Get("/plain"), E_FAIL) << c.name;
      EXPECT_EQ(request.Error(), "Not Connected") << c.name;
    }
    request.Connection().Close();
  }
  // One line for each of the two refused cases, and none for the trusted ones.
  EXPECT_THAT(log_.Messages("CInetHttp"), ElementsAre(kRefused, kRefused));
  EXPECT_THAT(log_.Messages("bIgnoreUnknownCA"), IsEmpty());
}

TEST_F(TlsTrustTest, TheIgnoreFlagAcceptsAnUnknownAuthorityWithAWarning) {
  const Credential selfSigned = MakeServer(kServerNames);
  auto server = StubServer::Https(selfSigned);
  // Two rounds tell a warning for each handle apart from a warning given once per process.
  for (int i = 0; i < 2; ++i) {
    HttpRequest request;
    // Has to come before OpenConnection, because the certificate is checked during the handshake
    // made there.
    request.Connection().SetIgnoreUnknownCA(true);
    ASSERT_TRUE(request.Connection().OpenConnection(server->Url().c_str())) << request.Connection().ErrorText();
    ASSERT_EQ(request.Get("/plain"), S_OK) << request.Error();
    EXPECT_EQ(Body(request), kPlainBody);
    request.Connection().Close();
  }
  EXPECT_THAT(log_.Messages("bIgnoreUnknownCA"),
              ElementsAre("WARNING: bIgnoreUnknownCA set 1", "WARNING: bIgnoreUnknownCA set 1"))
      << "one warning for each new connection handle";
}

TEST_F(TlsTrustTest, TheStoresAreReadOncePerProcess) {
  // Whatever ran before, this connection has the list built.
  const Credential byRoot = MakeServer(kServerNames, &g_authorities->root);
  {
    auto server = StubServer::Https(byRoot);
    HttpRequest request;
    ASSERT_TRUE(request.Connection().OpenConnection(server->Url().c_str())) << request.Connection().ErrorText();
    request.Connection().Close();
  }

  // A root added now is not seen by this process, only by a new one.
  const Credential lateRoot = MakeAuthority("engb test root added late");
  ScopedStoreCertificate entry(L"ROOT", lateRoot.Der());
  ASSERT_TRUE(entry.added());
  // Shows that the new root is in the store, so the refusal below comes from the list already
  // built and not from a failed add.
  ASSERT_TRUE(SystemStoreHolds(L"ROOT", lateRoot.Der()));
  const Credential byLateRoot = MakeServer(kServerNames, &lateRoot);
  auto server = StubServer::Https(byLateRoot);

  HttpRequest request;
  EXPECT_FALSE(request.Connection().OpenConnection(server->Url().c_str()));
  EXPECT_EQ(request.Connection().ErrorCode(), CURLE_PEER_FAILED_VERIFICATION);

  // The child builds its own list while the late root is still in the store, so it accepts the
  // very server that this process refuses.
  const ChildResult child = RunChild(L"http_child.exe", L"get " + Wide(server->Url()) + L" /plain");
  EXPECT_EQ(child.exitCode, 0u) << child.output;
  // The child prints the response length; sizeof also counts the terminating null, hence the minus
  // one.
  EXPECT_THAT(child.output, HasSubstr("OK " + std::to_string(sizeof kPlainBody - 1)));
}

TEST_F(TlsTrustTest, TheCaFileAndCrlNamedByTheUtilityLibrary) {
  const Credential fileAuthority = MakeAuthority("engb test file authority");
  const Credential good = MakeServer(kServerNames, &fileAuthority);
  // Both certificates have the same issuer and names, so only the CRL can make their results
  // differ.
  const Credential revoked = MakeServer(kServerNames, &fileAuthority);
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir.File(L"cacert.pem"), fileAuthority.Pem()));
  ASSERT_TRUE(WriteFile(dir.File(L"crl.pem"), MakeCrlPem(fileAuthority, {&revoked})));
  // The client finds both files through these registry values, so they are set before the first
  // connection opens. The file's authority is in no system store, so trust can come only from the
  // CA file.
  ScopedHklmValue caFile(GetProductRegistryKey(), corekit::kCaFile, dir.File(L"cacert.pem"));
  ScopedHklmValue crlFile(GetProductRegistryKey(), corekit::kCrlFile, dir.File(L"crl.pem"));

  const struct {
    const char* name;
    const Credential& identity;
    bool withCrl;
    bool trusted;
  } cases[] = {
      {"issued by the file's authority", good, true, true},
      {"revoked by the CRL", revoked, true, false},
      {"no CRL file: the CA file alone decides", revoked, false, true},
  };
  for (const auto& c : cases) {
    if (!c.withCrl) {
      // The registry value still names the deleted file, and a missing CRL must not make the
      // connection fail. The revoked certificate is then accepted. This case has to stay last,
      // since the file is not written again.
      ASSERT_TRUE(::DeleteFileW(dir.File(L"crl.pem").c_str()));
    }
    auto server = StubServer::Https(c.identity);
    HttpRequest request;
    EXPECT_EQ(request.Connection().OpenConnection(server->Url().c_str()), c.trusted)
        << c.name << ": " << request.Connection().ErrorText();
    if (c.trusted) {
      EXPECT_EQ(request.Get("/plain"), S_OK) << c.name << ": " << request.Error();
    } else {
      EXPECT_EQ(request.Connection().ErrorCode(), CURLE_PEER_FAILED_VERIFICATION) << c.name;
    }
    request.Connection().Close();
  }
  // No message about this option means that libcurl took the CA file without complaint.
  EXPECT_THAT(log_.Messages("CURLOPT_CAINFO"), IsEmpty());
}

}  // namespace
