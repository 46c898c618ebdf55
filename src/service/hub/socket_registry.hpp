#pragma once
#include <functional>
#include <vector>

#include "service/hub/client_socket.hpp"

namespace qelvo::service {

// The admitted sockets (`items`) and the broadcasts that reach all of them.
class SocketRegistry {
 public:
  SocketRegistry() = default;
  SocketRegistry(SocketRegistry const&) = delete;
  SocketRegistry& operator=(SocketRegistry const&) = delete;

  // Membership of `items` for as long as the registration lives.
  class Registration {
   public:
    Registration() = default;
    Registration(Registration&& other) noexcept;
    Registration& operator=(Registration&& other) noexcept;
    Registration(Registration const&) = delete;
    Registration& operator=(Registration const&) = delete;
    ~Registration();

   private:
    friend class SocketRegistry;
    Registration(SocketRegistry* registry, ClientSocket* socket) : _registry(registry), _socket(socket) {}
    SocketRegistry* _registry = nullptr;
    ClientSocket* _socket = nullptr;
  };
  // Adds the socket to `items`; it leaves when the registration ends or a broadcast to it fails.
  Registration admit(ClientSocket& socket);
  std::vector<ClientSocket*> const& items() const { return _items; }
  bool empty() const { return _items.empty(); }

  // Serialises once and queues the bytes on every admitted socket; drops those that refuse.
  void broadcast(Json const& message);
  void broadcast(SharedText const& text);
  // Queues on every socket the text `text_for` picks for it; `delivered` runs for each socket
  // that took its text, and those that refused are dropped.
  using TextFor = std::function<SharedText(ClientSocket const&)>;
  void broadcast_each(TextFor const& text_for, std::function<void(ClientSocket&)> const& delivered = nullptr);

 private:
  void remove(ClientSocket* socket);

  std::vector<ClientSocket*> _items;
};

}  // namespace qelvo::service
