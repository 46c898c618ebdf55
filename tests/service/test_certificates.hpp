/*
 * Creates a throwaway certificate authority and lets it sign server certificates, handing both out
 * as PEM text. `make` builds either kind: the constructor calls it without an issuer for the
 * self-signed root, and `issue_server_certificate` passes it the root and the root's key. Keys,
 * certificates and memory buffers are owned by unique_ptrs, so a failed `check`, which throws,
 * does not leak them.
 */
#pragma once
// A certificate authority and server certificates made at test time (nothing secret is committed).
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace qelvo::testing {

struct PemPair {
  std::string certificate;
  std::string key;
};

class TestAuthority {
 public:
  // Members are initialized in declaration order, so `_key` must stay declared before
  // `_certificate`, which is signed with it.
  explicit TestAuthority(std::string const& name) : _key(new_key()), _certificate(make(_key.get(), name, nullptr, nullptr, true)) {}

  // The authority's certificate, for a CA bundle.
  std::string certificate_pem() const { return certificate_text(_certificate.get()); }

  // A server certificate for 127.0.0.1 and localhost, signed by this authority.
  PemPair issue_server_certificate() const {
    auto key = new_key();
    auto certificate = make(key.get(), "127.0.0.1", _certificate.get(), _key.get(), false);
    return {certificate_text(certificate.get()), key_text(key.get())};
  }

 private:
  using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
  using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

  static void check(bool ok, char const* what) {
    if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
  }

  static Key new_key() {
    Key key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    check(key != nullptr, "EVP_EC_gen");
    return key;
  }

  // `X509_add_ext` stores its own copy of the extension, so the one made here is freed afterwards.
  static void extend(X509* certificate, X509V3_CTX* context, int nid, char const* value) {
    auto* extension = X509V3_EXT_conf_nid(nullptr, context, nid, value);
    check(extension != nullptr, "X509V3_EXT_conf_nid");
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
  }

  // Self-signed when `issuer` is null.
  static Certificate make(EVP_PKEY* key, std::string const& name, X509* issuer, EVP_PKEY* issuer_key, bool authority) {
    // Shared by all authorities in the process, so successive certificates get different serial
    // numbers: 1, 2, 3.
    static long serial = 1;
    Certificate certificate(X509_new(), X509_free);
    auto* const c = certificate.get();
    // The version field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(c, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(c), serial++);
    // Validity starts an hour ago, which tolerates a slightly late clock, and ends 24 hours from
    // now.
    X509_gmtime_adj(X509_getm_notBefore(c), -3600);
    X509_gmtime_adj(X509_getm_notAfter(c), 24 * 3600);
    X509_set_pubkey(c, key);
    auto* const subject = X509_get_subject_name(c);
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<unsigned char const*>(name.c_str()), -1,
                               -1, 0);
    X509_set_issuer_name(c, issuer != nullptr ? X509_get_subject_name(issuer) : subject);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer != nullptr ? issuer : c, c, nullptr, nullptr, 0);
    // Hashes the public key, so the key has to be set by now. The authority needs this identifier
    // too, because "keyid:always" below copies it from the issuer.
    extend(c, &context, NID_subject_key_identifier, "hash");
    if (authority) {
      extend(c, &context, NID_basic_constraints, "critical,CA:TRUE");
      extend(c, &context, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
      extend(c, &context, NID_authority_key_identifier, "keyid:always");
      extend(c, &context, NID_basic_constraints, "critical,CA:FALSE");
      extend(c, &context, NID_key_usage, "critical,digitalSignature");
      extend(c, &context, NID_ext_key_usage, "serverAuth");
      extend(c, &context, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    }
    // Signing comes last because the signature covers every field and extension set above.
    check(X509_sign(c, issuer_key != nullptr ? issuer_key : key, EVP_sha256()) > 0, "X509_sign");
    return certificate;
  }

  template <class Write>
  static std::string pem(Write write) {
    std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), BIO_free);
    check(write(out.get()) == 1, "PEM_write");
    char* data = nullptr;
    auto const size = BIO_get_mem_data(out.get(), &data);
    // The bytes belong to the BIO, so they are copied before it is freed.
    return std::string(data, static_cast<std::size_t>(size));
  }
  static std::string certificate_text(X509* certificate) {
    return pem([&](BIO* out) { return PEM_write_bio_X509(out, certificate); });
  }
  static std::string key_text(EVP_PKEY* key) {
    // No cipher is given, so the key is written unencrypted and loads without a password.
    return pem([&](BIO* out) { return PEM_write_bio_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr); });
  }

  Key _key;
  Certificate _certificate;
};

}  // namespace qelvo::testing
