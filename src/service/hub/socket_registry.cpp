/*
 * Keeps the list of admitted sockets and sends texts to them. `admit` hands out a registration
 * that removes its socket when it ends, and every broadcast goes through `broadcast_each`, which
 * also drops sockets that refuse. The list holds plain pointers, so the registry and the socket
 * must both outlive the registration.
 */
#include "service/hub/socket_registry.hpp"

#include <utility>

namespace qelvo::service {

SharedText serialise(Json const& message) {
  // Front-end texts may hold anything the console sent: replace what is not UTF-8.
  return std::make_shared<std::string const>(message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// The source is left with null pointers, so its destructor removes nothing.
SocketRegistry::Registration::Registration(Registration&& other) noexcept
    : _registry(std::exchange(other._registry, nullptr)), _socket(std::exchange(other._socket, nullptr)) {}

SocketRegistry::Registration& SocketRegistry::Registration::operator=(Registration&& other) noexcept {
  if (this != &other) {
    // The membership held so far ends before the other one is taken over; otherwise its socket
    // would stay listed with no owner.
    if (_registry != nullptr) _registry->remove(_socket);
    _registry = std::exchange(other._registry, nullptr);
    _socket = std::exchange(other._socket, nullptr);
  }
  return *this;
}

SocketRegistry::Registration::~Registration() {
  if (_registry != nullptr) _registry->remove(_socket);
}

SocketRegistry::Registration SocketRegistry::admit(ClientSocket& socket) {
  _items.push_back(&socket);
  return Registration(this, &socket);
}

// Erasing a pointer that is not listed does nothing, so a registration may end after a broadcast
// has already dropped its socket.
void SocketRegistry::remove(ClientSocket* socket) { std::erase(_items, socket); }

void SocketRegistry::broadcast(Json const& message) { broadcast(serialise(message)); }

void SocketRegistry::broadcast(SharedText const& text) {
  broadcast_each([&text](ClientSocket const&) { return text; });
}

void SocketRegistry::broadcast_each(TextFor const& text_for, std::function<void(ClientSocket&)> const& delivered) {
  // send_in_turn() only queues, so nothing here waits on a socket and `_items` cannot change
  // meanwhile.
  std::vector<ClientSocket*> failed;
  for (auto* socket : _items) {
    if (!socket->send_in_turn(text_for(*socket))) {
      failed.push_back(socket);
    } else if (delivered) {
      delivered(*socket);
    }
  }
  // Removal waits until the loop is over, because erasing from the vector would invalidate its
  // iterators.
  for (auto* socket : failed) remove(socket);
}

}  // namespace qelvo::service
