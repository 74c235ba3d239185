// How every test program runs its tests: the engine's log shown for failing tests only, and a
// private configuration folder, so no test reads or writes the developer's own settings.
#pragma once

#include <functional>

namespace testsupport {

// Sets the run up, then calls `runAll` (which must end in RUN_ALL_TESTS) and answers its result;
// `runAll` may first make what the tests share, such as a QApplication.
int runTests(int& argc, char** argv, const std::function<int()>& runAll);

} // namespace testsupport
