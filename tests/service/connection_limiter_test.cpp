/*
 * Checks the cap on open connections: admit hands out a ticket while both the total and the peer's
 * share have room, and destroying a ticket frees its place.
 */
#include "service/http/connection_limiter.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace qelvo::service {
namespace {

TEST(ConnectionLimiter, refuses_beyond_the_total_and_beyond_a_peers_share) {
  ConnectionLimiter limiter(5, 2);
  std::vector<ConnectionLimiter::Ticket> held;
  auto admit = [&](char const* peer) {
    auto ticket = limiter.admit(peer);
    // Moving the ticket out leaves the optional engaged, so has_value below still tells whether it
    // was admitted.
    if (ticket) held.push_back(std::move(*ticket));
    return ticket.has_value();
  };
  EXPECT_TRUE(admit("10.0.0.1"));
  EXPECT_TRUE(admit("10.0.0.1"));
  EXPECT_FALSE(admit("10.0.0.1")) << "its share is used";
  EXPECT_TRUE(admit("10.0.0.2"));
  EXPECT_TRUE(admit("10.0.0.2"));
  EXPECT_TRUE(admit("10.0.0.3"));
  EXPECT_EQ(limiter.open(), 5u);
  EXPECT_FALSE(admit("10.0.0.4")) << "every place is taken";

  // Erasing the front shifts the later tickets by move assignment, so a move must not free a place
  // twice: five drops to four.
  held.erase(held.begin());  // a connection of 10.0.0.1 ends
  EXPECT_EQ(limiter.open(), 4u);
  EXPECT_FALSE(admit("10.0.0.2"));
  EXPECT_TRUE(admit("10.0.0.1"));
}

TEST(ConnectionLimiter, a_ticket_may_outlive_its_limiter) {
  std::optional<ConnectionLimiter::Ticket> ticket;
  {
    ConnectionLimiter limiter(1, 1);
    ticket = limiter.admit("10.0.0.1");
    ASSERT_TRUE(ticket.has_value());
  }
  ticket.reset();
}

}  // namespace
}  // namespace qelvo::service
