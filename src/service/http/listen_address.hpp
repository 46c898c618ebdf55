#pragma once
#include <boost/asio/ip/tcp.hpp>

namespace qelvo::service {

// Sets how an opened, not yet bound listening socket holds its address. POSIX systems reuse an
// address whose old connections linger (a restart binds at once); Windows takes it exclusively,
// since its reuse option would let another program bind the port the service is serving on.
void claim_listen_address(boost::asio::ip::tcp::acceptor& acceptor);

}  // namespace qelvo::service
