#include "service/updates/trusted_tls.hpp"

#include <memory>
#include <new>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "service/logging/log_setup.hpp"
#include "service/storage/paths.hpp"

namespace qelvo::service {

namespace fs = std::filesystem;

fs::path ca_bundle_path() {
  if (auto configured = environment_setting("QELVO_MIXER_CA_BUNDLE")) return expand_user(*configured);
  return resource_dir() / CA_BUNDLE_FILE_NAME;
}

TrustedTls::TrustedTls(fs::path const& bundle) : _store(X509_STORE_new(), X509_STORE_free) {
  if (!_store) throw std::bad_alloc();
  std::unique_ptr<BIO, decltype(&BIO_free)> input(BIO_new_file(bundle.c_str(), "r"), BIO_free);
  while (input) {
    std::unique_ptr<X509, decltype(&X509_free)> certificate(PEM_read_bio_X509(input.get(), nullptr, nullptr, nullptr),
                                                            X509_free);
    if (!certificate) break;
    if (X509_STORE_add_cert(_store.get(), certificate.get()) == 1) ++_count;
  }
  ERR_clear_error();  // the end of the file reads as an error
  if (_count == 0) {
    logger(REMOTE_API_LOGGER)->error("Nenhum certificado de autoridade em {}: conexões HTTPS serão recusadas",
                                     bundle.string());
  }
}

void TrustedTls::apply_to(void* ssl_ctx) const {
  // Replaces whatever store the connection was given; the context takes its own reference.
  SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(ssl_ctx), _store.get());
}

std::shared_ptr<TrustedTls const> trusted_ssl_context() { return std::make_shared<TrustedTls const>(ca_bundle_path()); }

}  // namespace qelvo::service
