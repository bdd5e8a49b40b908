#pragma once

// What every test process sets up before its tests: results must not depend on the
// machine, so the time zone and locale are fixed, and home, the XDG folders and the
// machine-wide configuration lie inside a private folder.

#include "tests/support/TempDir.h"

namespace qst::test {

// TZ=UTC and LC_ALL=C.UTF-8, for the process and its children.
void UseUtcAndUtf8();
// HOME, XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_RUNTIME_DIR and QST_MACHINE_CONFIG inside home,
// made private to the user.
void UsePrivateFolders(const TempDir& home);

}  // namespace qst::test
