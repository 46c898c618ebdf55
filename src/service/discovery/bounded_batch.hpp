#pragma once
#include <algorithm>
#include <cstddef>
#include <exception>
#include <functional>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/this_coro.hpp>

#include "async/tokens.hpp"

namespace qelvo::service {

// Runs work(item) for every item, at most `limit` at once, and returns the results in the items'
// order once all have ended. A few workers take the items in turn, so the number of open
// sockets never exceeds `limit` however long the list. The caller's cancellation reaches every
// worker; the first exception, if any, is rethrown after all have ended.
template <class Item, class Result>
net::awaitable<std::vector<Result>> run_bounded(std::vector<Item> items, std::size_t limit,
                                                std::function<net::awaitable<Result>(Item)> work) {
  std::vector<Result> results(items.size());
  if (items.empty()) co_return results;
  auto executor = co_await net::this_coro::executor;
  std::size_t next = 0;
  // The workers refer to this frame's locals; the frame waits for every one of them below.
  auto worker = [&]() -> net::awaitable<void> {
    while (next < items.size()) {
      auto const index = next++;
      results[index] = co_await work(items[index]);
    }
  };
  using Operation = decltype(net::co_spawn(executor, worker, net::deferred));
  std::vector<Operation> workers;
  for (std::size_t count = std::clamp<std::size_t>(limit, 1, items.size()); count > 0; --count) {
    workers.push_back(net::co_spawn(executor, worker, net::deferred));
  }
  auto [order, errors] = co_await net::experimental::make_parallel_group(std::move(workers))
                             .async_wait(net::experimental::wait_for_all(), use_awaitable);
  for (auto const& error : errors) {
    if (error) std::rethrow_exception(error);
  }
  co_return results;
}

}  // namespace qelvo::service
