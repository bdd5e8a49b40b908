#pragma once

// Leads a record that must be built by field name (designated initializers). Built by
// position, the record's first value would go to this field, which takes none: a plain
// value does not convert to it and "{}" would need its explicit constructor, so a record
// whose values are given in order does not compile and two swapped values of one type cannot
// slip through. Named values skip it, and it takes no room.
//
// The record's other fields have no default values: the explorer's targets build with
// -Werror=missing-field-initializers, which reports a field left out of a designated
// initializer only when the field has no default value of its own.

namespace qst {

struct ByFieldName {
    explicit ByFieldName() = default;
    bool operator==(const ByFieldName&) const = default;
};

}  // namespace qst
