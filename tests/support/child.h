// Runs a piece of test code in a forked child with its standard output and
// error captured, so that code which prints, exits or changes process-wide
// state (environment, library initialisation) cannot disturb the test itself.
#pragma once

#include <functional>
#include <string>

namespace testing_support {

struct ChildResult {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

// `body` returns the child's exit status (it may also call exit itself).
ChildResult runInChild(const std::function<int()>& body);

}  // namespace testing_support
