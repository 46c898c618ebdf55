#pragma once
#include <filesystem>
#include <memory>

// OpenSSL's certificate store, declared here so that users of this header need no OpenSSL headers.
struct x509_store_st;

namespace qelvo::service {

// The CA bundle shipped with the application: QELVO_MIXER_CA_BUNDLE when set (tests, staging),
// else "ca-bundle.pem" in the resource directory, where the build puts a copy of Debian's
// ca-certificates bundle.
std::filesystem::path ca_bundle_path();
inline constexpr char const* CA_BUNDLE_FILE_NAME = "ca-bundle.pem";

// The trust of every HTTPS exchange with the release service and of the installer download:
// the roots of the shipped bundle only, never the system's store, so that verification behaves
// the same on every machine. Chain and host name verification stay on. Immutable once built
// and shared read-only between worker threads.
class TrustedTls {
 public:
  // Loads the PEM bundle. A bundle that is missing or holds no certificate leaves an empty
  // store: every connection then fails verification (logged once here).
  explicit TrustedTls(std::filesystem::path const& bundle);

  // Installs the roots into a fresh OpenSSL SSL_CTX of one connection.
  void apply_to(void* ssl_ctx) const;
  std::size_t certificate_count() const { return _count; }

 private:
  std::shared_ptr<x509_store_st> _store;
  std::size_t _count = 0;
};

// The TLS context of the release service's client and of the installer download, from the
// shipped bundle.
std::shared_ptr<TrustedTls const> trusted_ssl_context();

}  // namespace qelvo::service
