/*
 * Makes short-lived certificates and CRLs for TLS tests with OpenSSL. A certificate takes one
 * path: Begin fills in key, serial, dates and names, the maker adds the extensions, and Sign comes
 * last because the signature covers everything set before it. A Credential owns its key and
 * certificate; an issuer is only read, but must have both.
 */
#include "tests/http/test_pki.h"

#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

namespace engb::test {

namespace {

std::unique_ptr<EVP_PKEY, PkeyFree> NewKey() { return std::unique_ptr<EVP_PKEY, PkeyFree>(EVP_EC_gen("P-256")); }

// Twelve random bytes with the top bit cleared leave 95 random bits, so a first byte of 0xff
// becomes 0x7f. The number is written straight into the certificate's own serial field, so nothing
// has to be set afterwards.
void SetRandomSerial(X509* certificate) {
  unsigned char bytes[12];
  RAND_bytes(bytes, sizeof bytes);
  bytes[0] &= 0x7f;  // positive
  BIGNUM* number = BN_bin2bn(bytes, sizeof bytes, nullptr);
  BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate));
  BN_free(number);
}

// The context lets value refer to both certificates: "hash" is computed from the public key of
// certificate, and "keyid" is read from issuer. The key must therefore be set before this is
// called. A value that OpenSSL cannot turn into an extension is left out silently.
void AddExtension(X509* certificate, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  if (X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value)) {
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
  }
}

// A certificate for key with the given subject, valid from an hour ago for a
// day; issued by issuer (or itself).
Credential Begin(const std::string& commonName, const Credential* issuer) {
  Credential made;
  made.key = NewKey();
  made.certificate.reset(X509_new());
  X509* c = made.certificate.get();
  // The stored number is one less than the version: 2 means X.509 v3, which extensions require.
  X509_set_version(c, 2);
  SetRandomSerial(c);
  X509_gmtime_adj(X509_getm_notBefore(c), -3600);
  X509_gmtime_adj(X509_getm_notAfter(c), 24 * 3600);
  X509_set_pubkey(c, made.key.get());
  X509_NAME* subject = X509_get_subject_name(c);
  X509_NAME_add_entry_by_txt(subject, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("engb tests"), -1,
                             -1, 0);
  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
  X509_set_issuer_name(c, issuer ? X509_get_subject_name(issuer->certificate.get()) : subject);
  return made;
}

void Sign(Credential& made, const Credential* issuer) {
  X509_sign(made.certificate.get(), issuer ? issuer->key.get() : made.key.get(), EVP_sha256());
}

}  // namespace

std::string Credential::Der() const {
  unsigned char* bytes = nullptr;
  // With a null pointer OpenSSL allocates the buffer itself, so it is freed after the copy. A
  // negative length means failure and gives an empty string.
  const int length = i2d_X509(certificate.get(), &bytes);
  std::string der(reinterpret_cast<char*>(bytes), length > 0 ? static_cast<size_t>(length) : 0);
  OPENSSL_free(bytes);
  return der;
}

std::string Credential::Pem() const {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, certificate.get());
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<size_t>(length));
  BIO_free(bio);
  return pem;
}

std::string Credential::Serial() const {
  BIGNUM* number = ASN1_INTEGER_to_BN(X509_get_serialNumber(certificate.get()), nullptr);
  char* hex = BN_bn2hex(number);
  std::string serial(hex);
  OPENSSL_free(hex);
  BN_free(number);
  return serial;
}

Credential MakeAuthority(const std::string& commonName, const Credential* issuer) {
  Credential made = Begin(commonName, issuer);
  X509* c = made.certificate.get();
  X509* signer = issuer ? issuer->certificate.get() : c;
  AddExtension(c, signer, NID_basic_constraints, "critical,CA:TRUE");
  AddExtension(c, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  // The subject key identifier goes in before the authority's: when self-signed, signer is c
  // itself, and the key ID is read from the extension added here.
  AddExtension(c, signer, NID_subject_key_identifier, "hash");
  AddExtension(c, signer, NID_authority_key_identifier, "keyid:always");
  Sign(made, issuer);
  return made;
}

Credential MakeServer(const std::string& altNames, const Credential* issuer) {
  Credential made = Begin("engb test server", issuer);
  X509* c = made.certificate.get();
  X509* signer = issuer ? issuer->certificate.get() : c;
  AddExtension(c, signer, NID_basic_constraints, "critical,CA:FALSE");
  AddExtension(c, signer, NID_key_usage, "critical,digitalSignature");
  AddExtension(c, signer, NID_ext_key_usage, "serverAuth");
  AddExtension(c, signer, NID_subject_alt_name, altNames.c_str());
  AddExtension(c, signer, NID_subject_key_identifier, "hash");
  if (issuer) AddExtension(c, signer, NID_authority_key_identifier, "keyid:always");
  Sign(made, issuer);
  return made;
}

std::string MakeCrlPem(const Credential& authority, const std::vector<const Credential*>& revoked) {
  X509_CRL* crl = X509_CRL_new();
  X509_CRL_set_version(crl, 1);
  X509_CRL_set_issuer_name(crl, X509_get_subject_name(authority.certificate.get()));
  // A null first argument makes a new time, which the set1 calls copy, so both are freed below.
  // Starting an hour back puts the CRL and its revocations in force at once.
  ASN1_TIME* now = X509_gmtime_adj(nullptr, -3600);
  ASN1_TIME* next = X509_gmtime_adj(nullptr, 24 * 3600);
  X509_CRL_set1_lastUpdate(crl, now);
  X509_CRL_set1_nextUpdate(crl, next);
  for (const Credential* credential : revoked) {
    X509_REVOKED* entry = X509_REVOKED_new();
    X509_REVOKED_set_serialNumber(entry, X509_get_serialNumber(credential->certificate.get()));
    X509_REVOKED_set_revocationDate(entry, now);
    // crl takes ownership of entry, so it is not freed here.
    X509_CRL_add0_revoked(crl, entry);
  }
  X509_CRL_sort(crl);
  X509_CRL_sign(crl, authority.key.get(), EVP_sha256());
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509_CRL(bio, crl);
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<size_t>(length));
  BIO_free(bio);
  ASN1_TIME_free(now);
  ASN1_TIME_free(next);
  X509_CRL_free(crl);
  return pem;
}

}  // namespace engb::test
