#pragma once
#include <cstddef>
#include <vector>

#include "service/musicians/profile_validation.hpp"
#include "service/storage/json_files.hpp"

namespace qelvo::service {

inline constexpr char const* BACKUP_FORMAT = "qelvo-mixer-musicians";
inline constexpr int BACKUP_VERSION = 1;
inline constexpr std::size_t MAX_IMPORTED_PROFILES = 100;

// {"format", "version", "profiles"}: the public view of each profile without `has_pin`, in list order.
// No PIN in any form.
Json export_document(std::vector<Json> const& profiles);

// The stored profiles that an export document describes, all or nothing: a ValueError with the
// message for the first refusal ("Perfil {position}: ..." for an element). Each element is
// validated as a new profile that keeps its own non-empty id; a `pin` in it is hashed with `hash`.
std::vector<Json> import_profiles(Json const& document, PinHasher const& hash);

}  // namespace qelvo::service
