/*
 * Sets SO_EXCLUSIVEADDRUSE, which must precede bind, through an option type defined here because
 * Asio offers no public one.
 */
#include "service/http/listen_address.hpp"

#include <boost/asio/detail/socket_option.hpp>

namespace qelvo::service {

void claim_listen_address(boost::asio::ip::tcp::acceptor& acceptor) {
  using exclusive_address_use = boost::asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>;
  acceptor.set_option(exclusive_address_use(true));
}

}  // namespace qelvo::service
