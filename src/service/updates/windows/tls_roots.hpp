#pragma once
#include <string>

#include <windows.h>
#include <wincrypt.h>

#include "service/updates/trusted_tls.hpp"

namespace qelvo::service {

// The shipped roots as an in-memory certificate store: the exclusive roots of the chain engine
// that checks every server, so that the system's own store never vouches for one.
struct TrustedTls::Roots {
  HCERTSTORE store = nullptr;

  Roots();
  ~Roots();
  Roots(Roots const&) = delete;
  Roots& operator=(Roots const&) = delete;
};

// Whether `server` (the certificate the server showed, with the chain it sent in its store)
// chains to one of `roots` only, is valid now for TLS server use, and names `host`. Empty when
// it passes, else why it does not.
std::string check_server_certificate(TrustedTls::Roots const& roots, PCCERT_CONTEXT server, std::wstring const& host);

}  // namespace qelvo::service
