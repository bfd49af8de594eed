// Constant tables whose rows have names (the picture styles and layouts, the
// sample formats, the display choices): the row of a name, the row that
// holds a value, the row after it in the table's order, and the names as the
// help texts list them. The tables stay the one place each name is written.
//
// Templates over constant data; any thread may use them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The row named `name` (as the table writes it), or null when no row is.
template <typename Row, size_t N>
const Row* FindNamedRow(const Row (&rows)[N], std::string_view name) {
    for (const Row& row : rows)
        if (name == row.name) return &row;
    return nullptr;
}

// Sets `value` to the `field` of the row named `name`; false, leaving it as
// it was, when no row is.
template <typename Row, size_t N, typename Value>
bool FindNamedValue(const Row (&rows)[N], std::string_view name, Value Row::*field, Value& value) {
    const Row* row = FindNamedRow(rows, name);
    if (row) value = row->*field;
    return row;
}

// The row whose `field` is `value`; the first when none is.
template <typename Row, size_t N, typename Value>
const Row& RowWith(const Row (&rows)[N], Value Row::*field, Value value) {
    for (const Row& row : rows)
        if (row.*field == value) return row;
    return rows[0];
}

// The row after the one whose `field` is `value`: the first after the last,
// and when no row holds the value.
template <typename Row, size_t N, typename Value>
const Row& RowAfter(const Row (&rows)[N], Value Row::*field, Value value) {
    for (size_t i = 0; i < N; ++i)
        if (rows[i].*field == value) return rows[(i + 1) % N];
    return rows[0];
}

// The names in the table's order: "rows, hilbert".
template <typename Row, size_t N>
std::string RowNames(const Row (&rows)[N]) {
    std::string names;
    for (const Row& row : rows) names += (names.empty() ? "" : ", ") + std::string(row.name);
    return names;
}
