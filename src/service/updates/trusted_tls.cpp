/*
 * Picks the path of the CA bundle and loads its roots into a read-only object, anew for each call
 * of trusted_ssl_context.
 */
#include "service/updates/trusted_tls.hpp"

#include <memory>

#include "service/logging/log_setup.hpp"
#include "service/storage/paths.hpp"

namespace qelvo::service {

namespace fs = std::filesystem;

fs::path ca_bundle_path() {
  if (auto configured = environment_setting("QELVO_MIXER_CA_BUNDLE")) return expand_user(*configured);
  return resource_dir() / CA_BUNDLE_FILE_NAME;
}

TrustedTls::TrustedTls(fs::path const& bundle) {
  _roots = load_tls_roots(bundle, _count);
  // Logged and not thrown, so a client can still be built without a usable bundle.
  if (_count == 0) {
    logger(REMOTE_API_LOGGER)->error("Nenhum certificado de autoridade em {}: conexões HTTPS serão recusadas",
                                     bundle.string());
  }
}

std::shared_ptr<TrustedTls const> trusted_ssl_context() { return std::make_shared<TrustedTls const>(ca_bundle_path()); }

}  // namespace qelvo::service
