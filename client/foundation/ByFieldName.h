#pragma once

// Leads a record that must be built by field name (designated initializers). Built by
// position, the record's first value would go to this field, which takes none: a plain
// value does not convert to it and "{}" would need its explicit constructor, so a record
// whose values are given in order does not compile and two swapped values of one type cannot
// slip through. Named values skip it, and it takes no room.
//
// A record that holds every value of a call gives this field no default value either, so each
// build names it first (.byFieldName = ByFieldName{}): an empty "{}" of the whole record would
// have to make it from nothing, which its explicit constructor refuses. The record's other
// fields have no default values: the explorer's targets build with
// -Werror=missing-field-initializers, which reports a field left out of a designated
// initializer only when the field has no default value of its own. A record filled in step by
// step (a dialog's) defaults this field to ByFieldName{} and keeps its other defaults.

namespace qst {

struct ByFieldName {
    explicit ByFieldName() = default;
    bool operator==(const ByFieldName&) const = default;
};

}  // namespace qst
