#pragma once
#include <filesystem>
#include <memory>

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

  std::size_t certificate_count() const { return _count; }

  // The roots in the form this system's HTTPS client takes them: an OpenSSL store on POSIX
  // systems, a certificate store for an exclusive-root chain engine on Windows (tls_roots.hpp in
  // each platform's folder).
  struct Roots;
  Roots const& roots() const { return *_roots; }

 private:
  std::shared_ptr<Roots const> _roots;
  std::size_t _count = 0;
};

// Reads every PEM certificate of `bundle` into this system's form; `count` gets how many were
// taken. A missing or unreadable file gives an empty set.
std::shared_ptr<TrustedTls::Roots const> load_tls_roots(std::filesystem::path const& bundle, std::size_t& count);

// The TLS context of the release service's client and of the installer download, from the
// shipped bundle.
std::shared_ptr<TrustedTls const> trusted_ssl_context();

}  // namespace qelvo::service
