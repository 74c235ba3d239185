// A test that cannot run without something the full test run gives it (scripts/test.sh: the private
// virtual display, the private sound server, the tools and plug-ins install-deps.sh installs) skips
// with this reason first, so that run fails on the skip instead of passing over it. Any other skip
// (no privilege to mount, a sanitizer build) that run lists by name.
#pragma once

#include <gtest/gtest.h>

// The words scripts/test.sh looks for in a skip's reason.
#define MORVA_MISSING_FROM_THE_RUN "Missing what scripts/test.sh provides: "

#define MORVA_SKIP_MISSING(reason) GTEST_SKIP() << MORVA_MISSING_FROM_THE_RUN << reason
