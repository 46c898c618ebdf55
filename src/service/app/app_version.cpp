// The version alone in its file: changing it rebuilds one small file, and a program linked with
// another copy of this file (the Windows update test's newer build) reports another version.
#include "service/app/service.hpp"

#ifndef QELVO_APP_VERSION
#define QELVO_APP_VERSION "0.1.0-dev"
#endif

namespace qelvo::service {

std::string application_version() { return QELVO_APP_VERSION; }

}  // namespace qelvo::service
