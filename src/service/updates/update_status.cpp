/*
 * Builds the status JSON from the manager's identity and the state of its checks, without changing
 * either. Release fields are read leniently, so a missing release, file or field becomes null and
 * the object keeps the same members. The install step reads its plan back out of this object, so
 * renaming a member here affects it as well as HTTP clients.
 */
#include "service/updates/update_status.hpp"

#include <ctime>

#include <fmt/chrono.h>

#include "service/json/json_values.hpp"
#include "service/storage/paths.hpp"
#include "service/updates/update_messages.hpp"
#include "service/updates/versioning.hpp"

namespace qelvo::service {

namespace {

// A member of `object` when it is an object holding it; null otherwise.
Json member(Json const* object, char const* name) {
  // Every miss ends in null, so lookups can be chained: without a release, `file` is null and so
  // are the values read from it.
  if (object == nullptr || !object->is_object()) return nullptr;
  auto const found = object->find(name);
  return found == object->end() ? Json(nullptr) : *found;
}

Json text_or_null(std::string const& text) { return text.empty() ? Json(nullptr) : Json(text); }

}  // namespace

std::string _utc_iso_time(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  // floor rounds towards the past, so the fraction is never negative: 0.25 s before 1970 gives
  // second -1 and 750000 microseconds.
  auto const micros = floor<microseconds>(when);
  auto const seconds = floor<std::chrono::seconds>(micros);
  auto const fraction = (micros - seconds).count();
  auto const moment = system_clock::to_time_t(seconds);
  std::tm utc{};
  ::gmtime_r(&moment, &utc);
  auto text = fmt::format("{:%Y-%m-%dT%H:%M:%S}", utc);
  // Padded to six digits: 5 ms is 5000 microseconds, written ".005000".
  if (fraction != 0) text += fmt::format(".{:06}", fraction);
  return text + "+00:00";
}

Json update_status(UpdateIdentity const& identity, UpdateState const& state) {
  Json const* release = state.release ? &*state.release : nullptr;
  auto const latest = trim(json_text(member(release, "version")));
  bool const update_available = !latest.empty() && version_less_than(identity.current_version, latest);
  // Only a JSON true counts, not 1 or "true", and a release that is no update is never mandatory.
  bool const mandatory = update_available && member(release, "is_mandatory") == true;
  auto const file = member(release, "file");

  std::string message;
  // The first match wins. After a failed check the error text hides a known newer version here,
  // though `update_available` and `latest_version` still report it.
  if (!identity.configured) message = NOT_CONFIGURED;
  else if (!state.last_error.empty()) message = state.last_error;
  else if (update_available) message = update_available_message(latest);
  else if (!latest.empty()) message = UP_TO_DATE;
  else message = NO_RELEASE;

  Json status = Json::object();
  status["configured"] = identity.configured;
  status["checking"] = false;
  status["platform"] = identity.platform;
  status["architecture"] = identity.architecture;
  status["current_version"] = identity.current_version;
  status["latest_version"] = text_or_null(latest);
  status["update_available"] = update_available;
  status["mandatory"] = mandatory;
  status["message"] = message;
  status["release_title"] = member(release, "title");
  status["release_notes"] = member(release, "release_notes");
  status["published_at"] = member(release, "published_at");
  status["download_url"] = member(&file, "download_url");
  status["file_name"] = member(&file, "name");
  status["file_size_bytes"] = member(&file, "size_bytes");
  status["sha256"] = member(&file, "sha256");
  status["last_checked_at"] = state.last_checked_at ? Json(_utc_iso_time(*state.last_checked_at)) : Json(nullptr);
  status["last_error"] = text_or_null(state.last_error);
  return status;
}

}  // namespace qelvo::service
