#pragma once
#include <memory>

#include <openssl/x509.h>

#include "service/updates/trusted_tls.hpp"

namespace qelvo::service {

// The shipped roots as an OpenSSL store, shared by the connections that take it.
struct TrustedTls::Roots {
  std::shared_ptr<X509_STORE> store;

  // Installs the roots into a fresh SSL_CTX of one connection, replacing whatever store it had.
  void apply_to(void* ssl_ctx) const;
};

}  // namespace qelvo::service
