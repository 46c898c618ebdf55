/*
 * Reads a PEM bundle of certificates into one OpenSSL store, then lends that store to the context
 * of each connection that asks for it.
 */
#include "service/updates/posix/tls_roots.hpp"

#include <new>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

namespace qelvo::service {

std::shared_ptr<TrustedTls::Roots const> load_tls_roots(std::filesystem::path const& bundle, std::size_t& count) {
  auto roots = std::make_shared<TrustedTls::Roots>();
  roots->store.reset(X509_STORE_new(), X509_STORE_free);
  if (!roots->store) throw std::bad_alloc();
  count = 0;
  std::unique_ptr<BIO, decltype(&BIO_free)> input(BIO_new_file(bundle.c_str(), "r"), BIO_free);
  // A bundle that cannot be opened skips the loop: the result is an empty store with a count of 0,
  // not an exception.
  while (input) {
    std::unique_ptr<X509, decltype(&X509_free)> certificate(PEM_read_bio_X509(input.get(), nullptr, nullptr, nullptr),
                                                            X509_free);
    if (!certificate) break;
    // The store takes its own reference, so the local certificate can be freed each round. Only
    // accepted certificates are counted.
    if (X509_STORE_add_cert(roots->store.get(), certificate.get()) == 1) ++count;
  }
  ERR_clear_error();  // the end of the file reads as an error
  return roots;
}

void TrustedTls::Roots::apply_to(void* ssl_ctx) const {
  // The context takes its own reference.
  SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(ssl_ctx), store.get());
}

}  // namespace qelvo::service
