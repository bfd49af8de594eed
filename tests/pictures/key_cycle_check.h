// The names of a cycle that a key steps through (the v key's picture styles,
// the l key's layouts), checked against the order the key must give. Main
// test thread.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string_view>
#include <vector>

namespace display_testing {

// A cycle's functions, and two of its values: the first, where the key
// starts and comes back to, and any other.
template <typename Value>
struct KeyCycle {
    Value first;
    Value other;
    bool (*find)(std::string_view name, Value& value);
    const char* (*name)(Value value);
    Value (*next)(Value value);
};

// Each of `order` is found as the value the key gives next and named back as
// written, and `each(value, index)` checks what else the table holds of it;
// after the last, the key goes back to the first. Each of `unknown` is
// refused and leaves the value it was given as it was.
template <typename Value, typename Each>
void checkKeyCycle(const KeyCycle<Value>& cycle, const std::vector<const char*>& order,
                   const std::vector<const char*>& unknown, Each each) {
    Value value = cycle.first;
    for (size_t i = 0; i < order.size(); ++i) {
        SCOPED_TRACE(order[i]);
        Value found = value == cycle.other ? cycle.first : cycle.other;
        ASSERT_TRUE(cycle.find(order[i], found));
        EXPECT_EQ(found, value) << "not the next in the key's order";
        EXPECT_STREQ(cycle.name(value), order[i]);
        each(value, i);
        value = cycle.next(value);
    }
    EXPECT_EQ(value, cycle.first) << "after the last, the key goes back to the first";
    Value untouched = cycle.other;
    for (const char* name : unknown) EXPECT_FALSE(cycle.find(name, untouched)) << '"' << name << '"';
    EXPECT_EQ(untouched, cycle.other);
}

}  // namespace display_testing
