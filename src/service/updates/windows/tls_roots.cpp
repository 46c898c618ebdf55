#include "service/updates/windows/tls_roots.hpp"

#include <cstddef>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <type_traits>
#include <vector>

namespace qelvo::service {

namespace {

constexpr std::string_view BEGIN_MARK = "-----BEGIN CERTIFICATE-----";
constexpr std::string_view END_MARK = "-----END CERTIFICATE-----";

// The DER bytes of one PEM block, markers included; empty when it is not valid base64.
std::vector<BYTE> der_of(std::string_view block) {
  DWORD size = 0;
  auto const length = static_cast<DWORD>(block.size());
  if (!CryptStringToBinaryA(block.data(), length, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) {
    return {};
  }
  std::vector<BYTE> der(size);
  if (!CryptStringToBinaryA(block.data(), length, CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr)) {
    return {};
  }
  der.resize(size);
  return der;
}

std::string hex(DWORD value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08lx", static_cast<unsigned long>(value));
  return text;
}

std::string system_message(char const* what) {
  return std::string(what) + ": " + std::system_category().message(static_cast<int>(GetLastError()));
}

}  // namespace

TrustedTls::Roots::Roots() {
  store = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, CERT_STORE_CREATE_NEW_FLAG, nullptr);
  if (store == nullptr) throw std::bad_alloc();
}

TrustedTls::Roots::~Roots() { CertCloseStore(store, 0); }

std::shared_ptr<TrustedTls::Roots const> load_tls_roots(std::filesystem::path const& bundle, std::size_t& count) {
  auto roots = std::make_shared<TrustedTls::Roots>();
  count = 0;
  std::ifstream in(bundle, std::ios::binary);
  std::string const text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (std::size_t at = 0;;) {
    auto const begin = text.find(BEGIN_MARK, at);
    if (begin == std::string::npos) break;
    auto const end = text.find(END_MARK, begin);
    if (end == std::string::npos) break;
    at = end + END_MARK.size();
    auto const der = der_of(std::string_view(text).substr(begin, at - begin));
    if (der.empty()) continue;
    if (CertAddEncodedCertificateToStore(roots->store, X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()),
                                         CERT_STORE_ADD_REPLACE_EXISTING, nullptr)) {
      ++count;
    }
  }
  return roots;
}

std::string check_server_certificate(TrustedTls::Roots const& roots, PCCERT_CONTEXT server, std::wstring const& host) {
  CERT_CHAIN_ENGINE_CONFIG config{};
  // The structure as Windows 7 defined it, which ends before dwExclusiveFlags (Windows 8): every
  // Windows since takes that size, and Wine's crypt32 refuses the longer one as an invalid
  // parameter. The flags would only allow a CA certificate as a trusted end; none is wanted.
  config.cbSize = offsetof(CERT_CHAIN_ENGINE_CONFIG, dwExclusiveFlags);
  config.hExclusiveRoot = roots.store;
  HCERTCHAINENGINE engine = nullptr;
  if (!CertCreateCertificateChainEngine(&config, &engine)) return system_message("CertCreateCertificateChainEngine");
  std::unique_ptr<std::remove_pointer_t<HCERTCHAINENGINE>, decltype(&CertFreeCertificateChainEngine)> owned_engine(
      engine, CertFreeCertificateChainEngine);

  char server_auth[] = szOID_PKIX_KP_SERVER_AUTH;
  LPSTR usages[] = {server_auth};
  CERT_CHAIN_PARA chain_para{};
  chain_para.cbSize = sizeof chain_para;
  chain_para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
  chain_para.RequestedUsage.Usage.cUsageIdentifier = 1;
  chain_para.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
  PCCERT_CHAIN_CONTEXT chain = nullptr;
  // The intermediates come from what the server sent (the certificate's own store).
  if (!CertGetCertificateChain(engine, server, nullptr, server->hCertStore, &chain_para, 0, nullptr, &chain)) {
    return system_message("CertGetCertificateChain");
  }
  std::unique_ptr<CERT_CHAIN_CONTEXT const, decltype(&CertFreeCertificateChain)> owned_chain(chain,
                                                                                            CertFreeCertificateChain);
  // Every flaw of the chain is refused here, before the SSL policy: Wine's policy passes a chain
  // that ends short of any root (CERT_TRUST_IS_PARTIAL_CHAIN), which is how a server outside the
  // shipped roots shows. And its root must be one of ours, whatever the engine took it from.
  if (auto const errors = chain->TrustStatus.dwErrorStatus; errors != CERT_TRUST_NO_ERROR) {
    return "certificate chain refused (trust status 0x" + hex(errors) + ")";
  }
  auto const& simple = *chain->rgpChain[chain->cChain - 1];
  auto const* const root = simple.rgpElement[simple.cElement - 1]->pCertContext;
  auto const* const ours = CertFindCertificateInStore(roots.store, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, root, nullptr);
  if (ours == nullptr) return "certificate chain refused: its root is not a shipped one";
  CertFreeCertificateContext(ours);

  SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
  ssl.cbSize = sizeof ssl;
  ssl.dwAuthType = AUTHTYPE_SERVER;
  ssl.pwszServerName = const_cast<wchar_t*>(host.c_str());
  CERT_CHAIN_POLICY_PARA policy{};
  policy.cbSize = sizeof policy;
  policy.pvExtraPolicyPara = &ssl;
  CERT_CHAIN_POLICY_STATUS status{};
  status.cbSize = sizeof status;
  if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status)) {
    return system_message("CertVerifyCertificateChainPolicy");
  }
  if (status.dwError != 0) {
    return "certificate refused: " + std::system_category().message(static_cast<int>(status.dwError));
  }
  return {};
}

}  // namespace qelvo::service
