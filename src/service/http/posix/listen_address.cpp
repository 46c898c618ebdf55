/*
 * Sets SO_REUSEADDR on the acceptor, which must happen before bind to have effect.
 */
#include "service/http/listen_address.hpp"

#include <boost/asio/socket_base.hpp>

namespace qelvo::service {

void claim_listen_address(boost::asio::ip::tcp::acceptor& acceptor) {
  acceptor.set_option(boost::asio::socket_base::reuse_address(true));
}

}  // namespace qelvo::service
