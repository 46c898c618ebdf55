// HTTP(S) transfers with libcurl over OpenSSL, trusting the shipped roots only.
#include "service/updates/http_transfer.hpp"

#include <memory>
#include <mutex>
#include <new>

#include <curl/curl.h>

#include "service/updates/posix/tls_roots.hpp"

namespace qelvo::service {

namespace {

using Clock = std::chrono::steady_clock;

constexpr long MAX_REDIRECTS = 10;
constexpr char const* ALLOWED_PROTOCOLS = "http,https";

// libcurl's global set-up has to precede the first handle. Workers that start their first
// transfers together wait here until the one running it is done.
void initialise_curl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What on_progress remembers about one transfer. It lives on the stack of perform_transfer, and
// curl calls back on that same thread, so it needs no lock; only the stop token is reached from
// other threads.
struct Progress {
  std::chrono::milliseconds timeout;
  std::stop_token stop;
  Clock::time_point last_activity = Clock::now();
  curl_off_t bytes_seen = 0;
  bool timed_out = false;
  bool stopped = false;
};

// Called by curl while it waits as well as when data moves: ends a transfer that has been idle
// for longer than its time-out, or that its owner stopped.
int on_progress(void* data, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent) {
  auto& progress = *static_cast<Progress*>(data);
  auto const now = Clock::now();
  // A change in either direction counts as activity, and the counters may also start again lower
  // after a redirect, hence the test for any difference. With a limit of 8 s, data arriving at
  // second 5 moves the deadline to second 13, so a long download may run on while it keeps moving.
  if (received + sent != progress.bytes_seen) {
    progress.bytes_seen = received + sent;
    progress.last_activity = now;
  }
  // Looked at before the idle limit, so a transfer that is both stopped and overdue is reported as
  // cancelled.
  if (progress.stop.stop_requested()) {
    progress.stopped = true;
    return 1;
  }
  if (now - progress.last_activity > progress.timeout) {
    progress.timed_out = true;
    return 1;
  }
  return 0;
}

struct Receiving {
  BodyReceiver const* receive;
  bool refused = false;
};

// curl accepts a piece only when the returned number equals the bytes it offered; anything less
// ends the transfer.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* target) {
  auto& receiving = *static_cast<Receiving*>(target);
  count *= size;
  if (!(*receiving.receive)(std::string_view(data, count))) {
    receiving.refused = true;
    return 0;  // curl ends the transfer with a write error
  }
  return count;
}

// curl calls this with the new SSL_CTX before the handshake, which is the moment the store can
// still be replaced.
CURLcode on_tls_context(CURL*, void* ssl_ctx, void* tls) {
  static_cast<TrustedTls const*>(tls)->roots().apply_to(ssl_ctx);
  return CURLE_OK;
}

}  // namespace

TransferOutcome perform_transfer(TransferRequest const& request, BodyReceiver const& receive) {
  initialise_curl();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), curl_easy_cleanup);
  if (!handle) throw std::bad_alloc();
  auto* const curl = handle.get();

  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, curl_slist_free_all);
  // Ownership moves only after success: a failed append leaves the old list with its owner. A
  // grown list normally keeps the same head pointer, so it must be released before the reset,
  // which would otherwise free the list just extended.
  auto add_header = [&](std::string const& line) {
    auto* const grown = curl_slist_append(headers.get(), line.c_str());
    if (grown == nullptr) throw std::bad_alloc();
    headers.release();
    headers.reset(grown);
  };
  for (auto const& line : request.headers) add_header(line);
  add_header("Expect:");  // no "100-continue" round trip before a body

  char error_text[CURL_ERROR_SIZE] = {};
  Progress progress{request.timeout, request.stop};
  Receiving receiving{&receive};

  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  // Keeps curl from using signals, which would affect the whole process while transfers run on
  // worker threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, ALLOWED_PROTOCOLS);
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, ALLOWED_PROTOCOLS);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, MAX_REDIRECTS);
  // Curl's own limit for connecting, beside the idle limit of on_progress. When this one strikes
  // first, the error is curl's text and not "timed out".
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.timeout.count()));
  // Progress calls are off by default; without this line neither the idle limit nor the stop token
  // would have any effect.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &progress);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &receiving);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, request.fail_on_error_status ? 1L : 0L);
  // Only the shipped roots: no file or directory of the system's, the store comes from `tls`.
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_CAINFO, static_cast<char const*>(nullptr));
  curl_easy_setopt(curl, CURLOPT_CAPATH, static_cast<char const*>(nullptr));
  if (request.tls) {
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, on_tls_context);
    // curl keeps just the raw pointer; the request holds the owner for the whole blocking call.
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, request.tls.get());
  }
  if (request.method == "POST") {
    auto const& body = request.body ? *request.body : std::string();
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // The size is set before the body so that curl copies exactly that many bytes; without it the
    // copy would end at the first zero byte.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    // The copying option is needed because `body` ends with this block, before the transfer runs.
    curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, body.c_str());
  } else {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  }

  auto const code = curl_easy_perform(curl);

  TransferOutcome outcome;
  // Read after failures too, so a 404 that ended the transfer still reaches the caller as its
  // status.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &outcome.status);
  outcome.completed = code == CURLE_OK;
  outcome.refused_by_receiver = receiving.refused;
  if (outcome.completed) return outcome;
  // Our own reasons come first, since curl would describe these cases only as an aborted callback
  // or a failed write.
  if (progress.timed_out) outcome.error = "timed out";
  else if (progress.stopped) outcome.error = "cancelled";
  else if (receiving.refused) outcome.error = "refused by the receiver";
  else if (error_text[0] != '\0') outcome.error = error_text;
  else outcome.error = curl_easy_strerror(code);
  return outcome;
}

}  // namespace qelvo::service
